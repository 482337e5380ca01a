// The exact JSON text of the presentation records, a filled one and a
// minimal one, as message metadata and visual envelopes write them (sorted,
// compact, "/" escaped), and how each key reads: checked for each record
// from a description of its keys written here, apart from its field list,
// which must then name the same keys with the same rules.

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingChecks.h"
#include "VeskKit/Policies/Presentation/PresentationArtifact.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

namespace vesk::kit {
namespace {

using json::testing::KeySpec;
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
    static std::vector<KeySpec> keys() {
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

template <class Traits>
class PresentationRecordCoding : public ::testing::Test {};

using PresentationRecordTraits = ::testing::Types<PresentationArtifactTraits>;
TYPED_TEST_SUITE(PresentationRecordCoding, PresentationRecordTraits);

TYPED_TEST(PresentationRecordCoding, WritesAndReadsTheExactText) {
    json::testing::expectGoldenTexts(TypeParam::full(), TypeParam::kFullJson, TypeParam::minimal(),
                                     TypeParam::kMinimalJson);
}

TYPED_TEST(PresentationRecordCoding, ReadsEveryKeyByItsRule) {
    json::testing::expectKeyRules(TypeParam::full(), TypeParam::keys());
}

TYPED_TEST(PresentationRecordCoding, FieldListNamesTheKeysWithTheirRules) {
    json::testing::expectFieldList<typename TypeParam::Record>(TypeParam::keys());
}

TYPED_TEST(PresentationRecordCoding, RejectsUnknownRawValuesAndWrongTypes) {
    json::testing::expectRejectedValues(TypeParam::full(), TypeParam::rejected());
}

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

} // namespace
} // namespace vesk::kit
