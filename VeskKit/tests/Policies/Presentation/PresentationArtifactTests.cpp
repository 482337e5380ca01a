#include "Base/Json/Coding.h"
#include "Base/Time/ManualClock.h"
#include "VeskKit/Policies/Presentation/PresentationArtifact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vesk::kit {
namespace {

using Kind = PresentationArtifactKind;
using Metadata = PresentationArtifactMetadata;

const Date kNow = Date::fromReferenceSeconds(800000000);

/// A code visual whose text is exactly `bytes` long (trailing white space is
/// still valid JSON).
std::string codePayload(const std::string& content, std::size_t bytes = 0) {
    std::string text = R"({"kind":"code","spec":{"content":")" + content + R"("}})";
    if (bytes > text.size()) text.append(bytes - text.size(), ' ');
    return text;
}

const std::string kTablePayload = R"({"kind":"table","spec":{"columns":["a"],"rows":[["1"]]}})";

PresentationArtifact artifact(std::string id, std::string payload = codePayload("x"), Kind kind = Kind::code,
                              std::optional<Date> expiresAt = std::nullopt) {
    return PresentationArtifact{std::move(id), kind, std::move(payload), kNow.addingTimeInterval(-60), expiresAt};
}

std::vector<std::string> ids(const std::vector<PresentationArtifact>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.id);
    return out;
}

/// The ids `embedded` stores for `list` at kNow (none when it stores nothing).
std::vector<std::string> storedIds(const std::vector<PresentationArtifact>& list) {
    ManualClock clock(kNow);
    const auto meta = Metadata::embedded(list, std::nullopt, clock);
    if (!meta) return {};
    std::vector<std::string> out;
    const json::Value stored = json::parse(*meta);
    for (const auto& a : stored["presentation_artifacts"]["artifacts"]) out.push_back(a["id"].get<std::string>());
    return out;
}

TEST(PresentationArtifactKind, RawValuesAreTheSnakeCaseNames) {
    std::vector<std::string> raw;
    for (Kind kind : kAllPresentationArtifactKinds) {
        raw.emplace_back(toString(kind));
        EXPECT_EQ(presentationArtifactKindFromString(raw.back()), kind);
        EXPECT_EQ(json::parse(json::write(nlohmann::json(kind))).get<Kind>(), kind);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"chart", "table", "comparison_card", "code", "diff", "timeline",
                                             "mind_map", "process_flow", "checklist", "schedule", "criteria_matrix",
                                             "geography", "map", "app_state"}));
    for (const char* other : {"comparisonCard", "mindMap", "appState", "Chart", "APP_STATE", ""}) {
        EXPECT_FALSE(presentationArtifactKindFromString(other).has_value()) << other;
    }
    EXPECT_THROW(json::decode<Kind>(json::Value("Chart")), json::JsonError);
}

TEST(PresentationArtifact, ExpiresAtItsInstant) {
    EXPECT_TRUE(artifact("a").isValid(kNow));
    EXPECT_FALSE(artifact("a", codePayload("x"), Kind::code, kNow).isValid(kNow));
    EXPECT_TRUE(artifact("a", codePayload("x"), Kind::code, kNow.addingTimeInterval(1)).isValid(kNow));
}

TEST(PresentationArtifact, JsonLeavesOutAbsentExpiryAndNeedsEveryOtherField) {
    const auto a = artifact("a1", codePayload("x"), Kind::code);
    const std::string text = json::write(nlohmann::json(a));
    EXPECT_EQ(text, R"({"createdAt":799999940,"id":"a1","kind":"code","payloadJSON":")" +
                        std::string(R"({\"kind\":\"code\",\"spec\":{\"content\":\"x\"}})") + R"("})");
    EXPECT_EQ(json::decode<PresentationArtifact>(json::parse(text)), a);
    for (const char* bad : {R"({"id":"a","kind":"chart","payloadJSON":"{}"})",
                            R"({"id":"a","kind":"pie","payloadJSON":"{}","createdAt":1})",
                            R"({"id":"a","kind":"chart","payloadJSON":{},"createdAt":1})",
                            R"({"id":"a","kind":"chart","payloadJSON":"{}","createdAt":"1"})"}) {
        EXPECT_THROW(json::decode<PresentationArtifact>(json::parse(bad)), json::JsonError) << bad;
    }
}

struct BoundingCase {
    std::string name;
    std::vector<PresentationArtifact> list;
    std::vector<std::string> kept;
};

std::ostream& operator<<(std::ostream& os, const BoundingCase& c) { return os << c.name; }

class PresentationArtifactBounding : public testing::TestWithParam<BoundingCase> {};

TEST_P(PresentationArtifactBounding, KeepsWhatTheRulesAllow) {
    EXPECT_EQ(storedIds(GetParam().list), GetParam().kept);
}

const std::string k30000 = codePayload("big", 30000);

/// `count` flags: one character of eight bytes each.
std::string flags(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "\U0001F1F3\U0001F1F4";
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresentationArtifactBounding,
    testing::Values(
        BoundingCase{"FiveValidKeepFirstFour",
                     {artifact("1"), artifact("2"), artifact("3"), artifact("4"), artifact("5")},
                     {"1", "2", "3", "4"}},
        BoundingCase{"FifthNeverConsideredEvenAfterASkip",
                     {artifact("1", codePayload("x"), Kind::code, kNow), artifact("2"), artifact("3"), artifact("4"),
                      artifact("5")},
                     {"2", "3", "4"}},
        BoundingCase{"ExpiryAtNowDropsASecondLaterKeeps",
                     {artifact("now", codePayload("x"), Kind::code, kNow),
                      artifact("later", codePayload("x"), Kind::code, kNow.addingTimeInterval(1))},
                     {"later"}},
        BoundingCase{"IdLengthInCharacters",
                     {artifact(std::string(128, 'i')), artifact(std::string(129, 'j')), artifact("")},
                     {std::string(128, 'i')}},
        BoundingCase{"MultiByteIdOf128Characters", {artifact(flags(128))}, {flags(128)}},
        BoundingCase{"KindMustMatchThePayload",
                     {artifact("chart-says-table", kTablePayload, Kind::chart), artifact("table", kTablePayload,
                                                                                          Kind::table)},
                     {"table"}},
        BoundingCase{"RejectedPayloadsAndNonVisualKinds",
                     {artifact("bad", R"({"kind":"code","spec":{}})"), artifact("map", codePayload("x"), Kind::map),
                      artifact("ok")},
                     {"ok"}},
        BoundingCase{"FirstOfEqualIdsWins",
                     {artifact("same", codePayload("first")), artifact("same", codePayload("second"))},
                     {"same"}},
        BoundingCase{"AFourthLargePayloadIsDropped",
                     {artifact("1", k30000), artifact("2", k30000), artifact("3", k30000), artifact("4", k30000)},
                     {"1", "2", "3"}}),
    [](const testing::TestParamInfo<BoundingCase>& info) { return info.param.name; });

TEST(PresentationArtifactMetadata, EmbeddingKeepsOtherEntriesAndSortsEveryLevel) {
    ManualClock clock(kNow);
    auto a = artifact("a1", R"({"spec":{"content":"x/y"},"kind":"code"})");
    a.createdAt = Date::fromReferenceSeconds(12.5);
    a.expiresAt = kNow.addingTimeInterval(3600);
    const auto meta = Metadata::embedded({a}, R"({"zeta":1,"alpha":{"b":2,"a":1}})", clock);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(*meta, R"({"alpha":{"a":1,"b":2},"presentation_artifacts":{"artifacts":[{"createdAt":12.5,)"
                     R"("expiresAt":800003600,"id":"a1","kind":"code","payloadJSON":)"
                     R"("{\"spec\":{\"content\":\"x\/y\"},\"kind\":\"code\"}"}],"version":1},"zeta":1})");
    EXPECT_EQ(Metadata::artifacts(meta, kNow), std::vector<PresentationArtifact>{a});
}

TEST(PresentationArtifactMetadata, NothingToStoreLeavesTheMetadataAsItWas) {
    ManualClock clock(kNow);
    const std::string meta = R"({ "presentation_artifacts" : "earlier", "b" : 1 })";
    const auto expired = artifact("x", codePayload("x"), Kind::code, kNow);
    EXPECT_EQ(Metadata::embedded({}, meta, clock), meta);
    EXPECT_EQ(Metadata::embedded({expired}, meta, clock), meta);
    EXPECT_EQ(Metadata::embedded({expired}, std::nullopt, clock), std::nullopt);

    auto unwritable = artifact("nan");
    unwritable.createdAt = Date::fromReferenceSeconds(NAN);
    EXPECT_EQ(Metadata::embedded({unwritable}, meta, clock), meta);
}

TEST(PresentationArtifactMetadata, MetadataThatIsNoObjectIsReplaced) {
    ManualClock clock(kNow);
    for (const std::optional<std::string>& meta :
         {std::optional<std::string>("not json"), std::optional<std::string>("[1,2]"), std::optional<std::string>()}) {
        const auto text = Metadata::embedded({artifact("a")}, meta, clock);
        ASSERT_TRUE(text.has_value());
        const auto object = json::parse(*text);
        EXPECT_EQ(object.size(), 1u);
        EXPECT_EQ(Metadata::artifacts(text, kNow).size(), 1u);
    }
}

TEST(PresentationArtifactMetadata, ReadingAppliesTheRulesAtTheGivenTime) {
    ManualClock clock(kNow);
    const auto meta = Metadata::embedded(
        {artifact("a", codePayload("x"), Kind::code, kNow.addingTimeInterval(10)), artifact("b")}, std::nullopt, clock);
    EXPECT_EQ(ids(Metadata::artifacts(meta, kNow)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(Metadata::artifacts(meta, kNow.addingTimeInterval(10))), (std::vector<std::string>{"b"}));
}

std::string storedEnvelope(const std::string& envelope) {
    return R"({"other":true,"presentation_artifacts":)" + envelope + "}";
}

std::string storedArtifact(const std::string& id, const std::string& kind = "code") {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","payloadJSON":)" +
           json::write(json::Value(codePayload("x"))) + R"(,"createdAt":1})";
}

TEST(PresentationArtifactMetadata, UnreadableEnvelopesReadAsEmpty) {
    const std::string one = storedArtifact("a");
    ASSERT_EQ(Metadata::artifacts(storedEnvelope(R"({"version":1,"artifacts":[)" + one + "]}"), kNow).size(), 1u);
    ASSERT_EQ(Metadata::artifacts(storedEnvelope(R"({"version":1.0,"artifacts":[)" + one + "]}"), kNow).size(), 1u);
    for (const std::string& meta : {
             storedEnvelope(R"({"version":2,"artifacts":[)" + one + "]}"),
             storedEnvelope(R"({"artifacts":[)" + one + "]}"),
             storedEnvelope(R"({"version":1,"artifacts":[)" + one + "," + storedArtifact("b") + "," +
                            storedArtifact("c") + "," + storedArtifact("d") + "," + storedArtifact("e") + "]}"),
             storedEnvelope(R"({"version":1,"artifacts":[)" + one + "," + storedArtifact("b", "pie") + "]}"),
             storedEnvelope(R"({"version":1,"artifacts":[{"id":"a","kind":"code","createdAt":1}]})"),
             storedEnvelope(R"("text")"),
             storedEnvelope(R"([1])"),
             std::string(R"({"other":1})"),
             std::string("not json"),
         }) {
        EXPECT_TRUE(Metadata::artifacts(meta, kNow).empty()) << meta;
    }
    EXPECT_TRUE(Metadata::artifacts(std::nullopt, kNow).empty());
}

TEST(PresentationArtifactMetadata, MetadataOverTheReadCapIsNotRead) {
    const std::string tail = R"(","presentation_artifacts":{"version":1,"artifacts":[)" + storedArtifact("a") + "]}}";
    const std::string head = R"({"padding":")";
    const auto ofBytes = [&](std::size_t total) { return head + std::string(total - head.size() - tail.size(), 'p') + tail; };
    EXPECT_EQ(Metadata::artifacts(ofBytes(606208), kNow).size(), 1u);
    EXPECT_TRUE(Metadata::artifacts(ofBytes(606209), kNow).empty());
}

TEST(PresentationArtifactMetadata, UpsertReplacesInPlaceAppendsOrKeepsTheBoundedList) {
    const std::vector<PresentationArtifact> four = {artifact("1"), artifact("2"), artifact("3"), artifact("4")};
    const auto replacement = artifact("2", kTablePayload, Kind::table);
    const auto replaced = Metadata::upserting(replacement, four, kNow);
    EXPECT_EQ(ids(replaced), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(replaced[1], replacement);

    EXPECT_EQ(Metadata::upserting(artifact("5"), four, kNow), four);
    EXPECT_EQ(ids(Metadata::upserting(artifact("5"), {artifact("1")}, kNow)), (std::vector<std::string>{"1", "5"}));

    // The input is pruned whatever happens to the new artifact.
    const std::vector<PresentationArtifact> withExpired = {artifact("old", codePayload("x"), Kind::code, kNow),
                                                           artifact("1")};
    EXPECT_EQ(ids(Metadata::upserting(artifact("bad", kTablePayload, Kind::chart), withExpired, kNow)),
              (std::vector<std::string>{"1"}));
    EXPECT_EQ(ids(Metadata::upserting(artifact("2"), withExpired, kNow)), (std::vector<std::string>{"1", "2"}));
}

TEST(PresentationArtifactMetadata, UpsertRefusesWhatWouldExceedTheBytes) {
    // 68,000 bytes stored: 30,304 remain.
    const std::vector<PresentationArtifact> three = {artifact("1", k30000), artifact("2", k30000),
                                                     artifact("3", codePayload("x", 8000))};
    EXPECT_EQ(Metadata::upserting(artifact("4", codePayload("y", 30305)), three, kNow), three);
    EXPECT_EQ(ids(Metadata::upserting(artifact("4", codePayload("y", 30304)), three, kNow)),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    // A replacement that grows the total past the limit is refused too.
    std::vector<PresentationArtifact> four = three;
    four[2] = artifact("3", k30000);
    four.push_back(artifact("4", codePayload("y", 8000)));
    EXPECT_EQ(Metadata::upserting(artifact("4", k30000), four, kNow), four);
}

TEST(PresentationArtifactMetadata, PayloadUpsertComparesCanonicalForms) {
    const std::string p1 = R"({"kind":"code","spec":{"content":"x"}})";
    const std::string p1Reordered = R"({ "spec" : { "content" : "x" }, "kind" : "code" })";
    EXPECT_EQ(Metadata::upsertingPayload(p1Reordered, {p1}), std::vector<std::string>{p1});
    EXPECT_EQ(Metadata::upsertingPayload(kTablePayload, {p1}), (std::vector<std::string>{p1, kTablePayload}));
    EXPECT_EQ(Metadata::upsertingPayload(R"({"kind":"code","spec":{}})", {p1}), std::nullopt);
    EXPECT_EQ(Metadata::upsertingPayload("not json", {}), std::nullopt);
    // An existing payload without a canonical form never equals the new one.
    EXPECT_EQ(Metadata::upsertingPayload(p1, {"not json"}), (std::vector<std::string>{"not json", p1}));
}

TEST(PresentationArtifactMetadata, PayloadUpsertKeepsCountAndByteLimits) {
    const std::vector<std::string> four = {codePayload("a"), codePayload("b"), codePayload("c"), codePayload("d")};
    EXPECT_EQ(Metadata::upsertingPayload(codePayload("e"), four), four);
    const std::vector<std::string> three = {k30000, codePayload("big2", 30000), codePayload("big3", 30000)};
    EXPECT_EQ(Metadata::upsertingPayload(codePayload("e", 8305), three), three);
    EXPECT_EQ(Metadata::upsertingPayload(codePayload("e", 8304), three)->size(), 4u);
}

} // namespace
} // namespace vesk::kit
