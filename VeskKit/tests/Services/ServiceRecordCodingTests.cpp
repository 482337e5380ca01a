// The exact JSON text of the small service records, a filled one and a
// minimal one, sorted and (where the record has an insertion-order writer)
// in field order, and how each key reads: checked for each record from a
// description of its keys written here, apart from its field list, which
// must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "VeskKit/Services/Capture/CoreStatus.h"
#include "VeskKit/Services/Config/AvailableAppUpdate.h"
#include "VeskKit/Services/Config/InstallerDisk.h"
#include "VeskKit/Services/Metering/TokenUsage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vesk::kit {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::req;

struct TokenUsageTraits {
    using Record = TokenUsage;
    static Record full() { return TokenUsage{1200, 300, 4500, 800, 60, 70}; }
    static Record minimal() { return TokenUsage{}; }
    static constexpr std::string_view kFullJson = R"({"audioInput":60,"audioOutput":70,"cacheReadInput":4500,"cacheWriteInput":300,"output":800,"uncachedInput":1200})";
    static constexpr std::string_view kMinimalJson = R"({"audioInput":0,"audioOutput":0,"cacheReadInput":0,"cacheWriteInput":0,"output":0,"uncachedInput":0})";
    static std::vector<KeyExpectation> keys() {
        return {req("uncachedInput"), req("cacheWriteInput"), req("cacheReadInput"),
                req("output"),        req("audioInput"),      req("audioOutput")};
    }
};

struct CoreStatusTraits {
    using Record = CoreStatus;
    static Record full() { return CoreStatus{CaptureState::privateMode, 1'700'000'000'123, "Disk full/quota"}; }
    static Record minimal() { return CoreStatus{}; }
    static constexpr std::string_view kFullJson = R"({"degradedReason":"Disk full\/quota","lastMomentAt":1700000000123,"state":"private"})";
    static constexpr std::string_view kMinimalJson = R"({"state":"capturing"})";
    static std::vector<KeyExpectation> keys() { return {req("state"), opt("lastMomentAt"), opt("degradedReason")}; }
};

struct InstallerDiskTraits {
    using Record = InstallerDisk;
    static Record full() { return InstallerDisk{"com.example.tavren", "1234", "Tavren/Beta.app"}; }
    static Record minimal() { return InstallerDisk{}; }
    static constexpr std::string_view kFullJson = R"({"applicationName":"Tavren\/Beta.app","build":"1234","bundleIdentifier":"com.example.tavren"})";
    static constexpr std::string_view kMinimalJson = R"({"applicationName":"","build":"","bundleIdentifier":""})";
    static constexpr std::string_view kOrderedFullJson = R"({"bundleIdentifier":"com.example.tavren","build":"1234","applicationName":"Tavren\/Beta.app"})";
    static std::vector<KeyExpectation> keys() { return {req("bundleIdentifier"), req("build"), req("applicationName")}; }
};

struct AvailableAppUpdateTraits {
    using Record = AvailableAppUpdate;
    static Record full() { return AvailableAppUpdate{18446744073709551615ull, "2.0/beta"}; }
    static Record minimal() { return AvailableAppUpdate{}; }
    static constexpr std::string_view kFullJson = R"({"build":18446744073709551615,"version":"2.0\/beta"})";
    static constexpr std::string_view kMinimalJson = R"({"build":0,"version":""})";
    static constexpr std::string_view kOrderedFullJson = R"({"build":18446744073709551615,"version":"2.0\/beta"})";
    static std::vector<KeyExpectation> keys() { return {req("build"), req("version")}; }
};

using ServicesRecordTraits =
    ::testing::Types<TokenUsageTraits, CoreStatusTraits, InstallerDiskTraits, AvailableAppUpdateTraits>;

TEST(ServiceRecordCoding, AnUnknownCaptureStateFailsTheStatus) {
    json::Value input = json::Value(CoreStatusTraits::full());
    input["state"] = "privateMode";
    const json::JsonError e = json::testing::decodeFailure<CoreStatus>(input);
    EXPECT_EQ(e.errorCase(), json::JsonError::Case::dataCorrupted);
    EXPECT_EQ(e.path(), "state");
    EXPECT_EQ(e.description(), "Cannot initialize CaptureState from invalid String value privateMode");
}

} // namespace
} // namespace vesk::kit

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Services, RecordCoding, kit::ServicesRecordTraits);
} // namespace vesk::json::testing
