#include "TaskRuntime/Background/BackgroundPublicResearch.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/Digests/TaskDigests.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using namespace testing;
using Scope = BackgroundPublicResearchScope;
using Receipt = BackgroundPublicResearchReceipt;

Receipt receipt(Receipt::Kind kind, Receipt::Status status, std::vector<std::string> results) {
    auto r = Receipt::dispatched(UUID::random(), kind, std::nullopt, std::nullopt, Date::fromReferenceSeconds(1));
    r.status = status;
    r.resultURLs = std::move(results);
    return r;
}

TEST(BackgroundPublicResearchTest, CoverageGapClosesOnlyOnAReceivedPageWithAnAddress) {
    using K = Receipt::Kind;
    using S = Receipt::Status;
    const std::string noEvidence(Scope::kNoAcceptedEvidenceGap);
    struct Row {
        const char* name;
        std::vector<Receipt> receipts;
        std::optional<std::string> gap;
    };
    const std::vector<Row> rows = {
        {"no receipts", {}, noEvidence},
        {"a received search with hits and a dispatched page",
         {receipt(K::search, S::received, {"https://a.example/"}), receipt(K::page, S::dispatched, {})},
         noEvidence},
        {"a received page without addresses", {receipt(K::page, S::received, {})}, noEvidence},
        {"a received page with one address, last",
         {receipt(K::search, S::received, {}), receipt(K::page, S::received, {"https://a.example/"})},
         std::nullopt},
        {"a received page with one address, first",
         {receipt(K::page, S::received, {"https://a.example/"}), receipt(K::page, S::dispatched, {})},
         std::nullopt},
    };
    const Scope scope = fullScope();
    EXPECT_FALSE(scope.unresolvedTopic());
    for (const auto& row : rows) EXPECT_EQ(scope.coverageGap(row.receipts), row.gap) << row.name;

    const Scope unresolved = Scope::make("clause", "abc", std::nullopt, std::nullopt, std::nullopt, {}, {});
    EXPECT_TRUE(unresolved.unresolvedTopic());
    EXPECT_EQ(unresolved.coverageGap({receipt(K::page, S::received, {"https://a.example/"})}),
              std::string(Scope::kUnresolvedTopicGap));
    EXPECT_EQ(Scope::kUnresolvedTopicGap,
              "The visible-source analysis is saved. Public comparisons need a nonsensitive topic, such as "
              "electricity consumption, temperature or population. No private names or figures were sent in a "
              "search.");
    EXPECT_EQ(Scope::kNoAcceptedEvidenceGap, "The visible-source analysis is saved, but the requested public "
                                             "comparison has no accepted public evidence yet.");
}

TEST(BackgroundPublicResearchTest, TopicEvidenceIsBoundToAnObservedSnapshotsText) {
    auto snapshot = fullSnapshot();
    auto scope = fullScope();
    scope.topicEvidenceSHA256 = sha256Hex(snapshot.text);
    EXPECT_TRUE(scope.bindsTopicEvidence({snapshot}));

    auto edited = snapshot;
    edited.text += " ";
    EXPECT_FALSE(scope.bindsTopicEvidence({edited})) << "the text changed";
    auto unobserved = snapshot;
    unobserved.coverage = BackgroundSourceSnapshot::Coverage::unobserved;
    EXPECT_FALSE(scope.bindsTopicEvidence({unobserved}));
    auto other = snapshot;
    other.id = UUID::random();
    EXPECT_FALSE(scope.bindsTopicEvidence({other})) << "no snapshot with that id";

    scope.topicEvidenceSnapshotID.reset();
    EXPECT_FALSE(scope.bindsTopicEvidence({snapshot})) << "a digest without its snapshot";
    scope.topicEvidenceSHA256.reset();
    EXPECT_TRUE(scope.bindsTopicEvidence({}));
}

TEST(BackgroundPublicResearchTest, ScopesAndSnapshotsReadAsTheirPartsSay) {
    json::Value document = json::Value(fullScope());
    document.erase("topicID");
    EXPECT_FALSE(json::decode<Scope>(document).topicID);

    auto reordered = fullScope();
    reordered.literalSourceURLs = {"https://b.example/", "https://a.example/"};
    auto sorted = reordered;
    std::swap(sorted.literalSourceURLs[0], sorted.literalSourceURLs[1]);
    EXPECT_NE(reordered, sorted);

    const auto snapshot = json::decode<BackgroundSourceSnapshot>(
        json::parse(R"({"id":"6f1c2b8e-0000-4000-8000-00000000000a","text":"","coverage":"unobserved"})"));
    EXPECT_EQ(json::write(json::Value(snapshot)),
              R"({"coverage":"unobserved","id":"6F1C2B8E-0000-4000-8000-00000000000A","text":""})");
}

} // namespace
} // namespace vesk::tasks
