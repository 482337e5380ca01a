// The exact JSON text of the presentation records, a filled one and a
// minimal one, as message metadata and visual envelopes write them (sorted,
// compact, "/" escaped), and how each key reads: checked for each record
// from a description of its keys written here, apart from its field list,
// which must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingSuite.h"
#include "VeskKit/Policies/Presentation/AppStateVisual.h"
#include "VeskKit/Policies/Presentation/PresentationArtifact.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

namespace vesk::kit {
namespace {

using json::testing::KeyExpectation;
using json::testing::opt;
using json::testing::RejectedValue;
using json::testing::req;
using Case = json::JsonError::Case;

// 2025-01-01T00:00:00.5Z and about an hour later, as seconds since 2001.
constexpr Date kCreated = Date::fromReferenceSeconds(757382400.5);
constexpr Date kExpires = Date::fromReferenceSeconds(757386000.25);

struct PresentationArtifactTraits {
    using Record = PresentationArtifact;
    static Record full() {
        return PresentationArtifact{"chart/1", PresentationArtifactKind::comparisonCard,
                                    R"({"kind":"comparison_card","spec":{"url":"a/b"}})", kCreated, kExpires};
    }
    static Record minimal() { return PresentationArtifact{}; }
    static constexpr std::string_view kFullJson = R"({"createdAt":757382400.5,"expiresAt":757386000.25,"id":"chart\/1","kind":"comparison_card","payloadJSON":"{\"kind\":\"comparison_card\",\"spec\":{\"url\":\"a\/b\"}}"})";
    static constexpr std::string_view kMinimalJson = R"({"createdAt":0,"id":"","kind":"chart","payloadJSON":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("id"), req("kind"), req("payloadJSON"), req("createdAt"), opt("expiresAt")};
    }
    static std::vector<RejectedValue> rejected() {
        return {
            {"kind", "comparisonCard", Case::dataCorrupted, "kind",
             "Cannot initialize PresentationArtifact.Kind from invalid String value comparisonCard"},
            {"createdAt", true, Case::typeMismatch, "createdAt", "Expected to decode Double but found a boolean instead."},
            {"expiresAt", "1", Case::typeMismatch, "expiresAt", "Expected to decode Double but found a string instead."},
        };
    }
};

struct AppStateButtonTraits {
    using Record = AppStateButton;
    static Record full() { return AppStateButton{AppStateAction::pauseCapture, "Pause/stop", true}; }
    static Record minimal() { return AppStateButton{}; }
    static constexpr std::string_view kFullJson = R"({"action":"pauseCapture","is_prominent":true,"title":"Pause\/stop"})";
    static constexpr std::string_view kMinimalJson = R"({"action":"browseMemory","is_prominent":false,"title":""})";
    static std::vector<KeyExpectation> keys() { return {req("action"), req("title"), req("is_prominent")}; }
    static std::vector<RejectedValue> rejected() {
        return {
            {"action", "pause_capture", Case::dataCorrupted, "action",
             "Cannot initialize AppStateAction from invalid String value pause_capture"},
            {"is_prominent", 1, Case::typeMismatch, "is_prominent", "Expected to decode Bool but found a number instead."},
        };
    }
};

struct AppStateRowTraits {
    using Record = AppStateVisual::Row;
    static Record full() { return AppStateVisual::Row{"Cards", "1,204", "since 1/2"}; }
    static Record minimal() { return AppStateVisual::Row{}; }
    static constexpr std::string_view kFullJson = R"({"detail":"since 1\/2","label":"Cards","value":"1,204"})";
    static constexpr std::string_view kMinimalJson = R"({"label":"","value":""})";
    static std::vector<KeyExpectation> keys() { return {req("label"), req("value"), opt("detail")}; }
    static std::vector<RejectedValue> rejected() {
        return {{"value", 1204, Case::typeMismatch, "value", "Expected to decode String but found a number instead."}};
    }
};

struct AppStateMeterTraits {
    using Record = AppStateVisual::Meter;
    static Record full() { return AppStateVisual::Meter{"Disk", "3.2 GB/4 GB", 0.8, true, "near the cap"}; }
    static Record minimal() { return AppStateVisual::Meter{}; }
    static constexpr std::string_view kFullJson = R"({"detail":"near the cap","fraction":0.8,"is_at_ceiling":true,"label":"Disk","value":"3.2 GB\/4 GB"})";
    static constexpr std::string_view kMinimalJson = R"({"fraction":0,"is_at_ceiling":false,"label":"","value":""})";
    static std::vector<KeyExpectation> keys() {
        return {req("label"), req("value"), req("fraction"), req("is_at_ceiling"), opt("detail")};
    }
    static std::vector<RejectedValue> rejected() {
        return {
            {"fraction", true, Case::typeMismatch, "fraction", "Expected to decode Double but found a boolean instead."},
            {"is_at_ceiling", "true", Case::typeMismatch, "is_at_ceiling",
             "Expected to decode Bool but found a string instead."},
        };
    }
};

using PresentationRecordTraits =
    ::testing::Types<PresentationArtifactTraits, AppStateButtonTraits, AppStateRowTraits, AppStateMeterTraits>;

TEST(PresentationRecordCoding, AnArtifactDateThatIsNoNumberCannotBeWritten) {
    PresentationArtifact artifact = PresentationArtifactTraits::full();
    artifact.expiresAt = Date::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN());
    try {
        (void)json::write(json::Value(artifact));
        ADD_FAILURE() << "wrote a date that is not a number";
    } catch (const json::JsonError& e) {
        EXPECT_EQ(e.errorCase(), Case::invalidValue);
    }
}

// A meter read on its own keeps its fraction as written: only a whole card
// clamps it while reading.
TEST(PresentationRecordCoding, AMeterReadAloneKeepsItsFraction) {
    json::Value meter = json::Value(AppStateMeterTraits::full());
    meter["fraction"] = 1.5;
    EXPECT_EQ(json::decode<AppStateVisual::Meter>(meter).fraction, 1.5);
}

} // namespace
} // namespace vesk::kit

namespace vesk::json::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Presentation, RecordCoding, kit::PresentationRecordTraits);
} // namespace vesk::json::testing
