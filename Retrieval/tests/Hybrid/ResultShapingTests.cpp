// The records' small rules and the retriever's pure helpers: personal
// evidence first, near-duplicates, the historical candidate, preferred types
// and lexical anchors.

#include "Memory/Knowledge/ClaimKey.h"
#include "Retrieval/Hybrid/HybridRetriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::retrieval {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using kit::CardType;

RetrievedCard retrieved(const std::string& id, std::string title = "Title", std::string body = "Body",
                        std::set<std::string, std::less<>> via = {"fts"}, CardType type = CardType::fact) {
    kit::Card card;
    card.id = id;
    card.type = type;
    card.title = std::move(title);
    card.body = std::move(body);
    return RetrievedCard{card, 1, std::move(via), RetrievalScoreBreakdown::zero(), {}, {}};
}

std::vector<std::string> ids(const std::vector<RetrievedCard>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.id());
    return out;
}

TEST(RetrievalRecords, NeutralBreakdownAndItsMetrics) {
    const auto metrics = RetrievalScoreBreakdown::zero().metrics();
    EXPECT_EQ(metrics, (std::map<std::string, double>{{"fusion", 0},
                                                      {"recency_multiplier", 1},
                                                      {"importance_multiplier", 1},
                                                      {"pinned_multiplier", 1},
                                                      {"type_multiplier", 1},
                                                      {"lexical_anchor_multiplier", 1},
                                                      {"final_score", 0}}));
    auto anchored = RetrievalScoreBreakdown::zero();
    anchored.lexicalAnchorMultiplier = 1.35;
    EXPECT_NE(anchored, RetrievalScoreBreakdown::zero());

    auto card = retrieved("a");
    card.card.id = "b";
    EXPECT_EQ(card.id(), "b");
}

TEST(ResultShaping, PersonalEvidenceRanksUserStatementsFirstAndIgnoresAgentAndConflicts) {
    const std::string query = "what did we decide about the launch";
    const std::string stated = "We decided to move the launch to May.";
    auto distilled = retrieved("distilled", "Launch", stated);
    auto user = retrieved("user", "Launch plan", stated);
    user.card.source = kit::CardSource::userExplicit;
    auto agent = retrieved("agent", "Launch note", stated);
    agent.card.source = kit::CardSource::agent;
    auto conflict = retrieved("conflict", "Launch again", stated);
    conflict.card.source = kit::CardSource::journal;
    conflict.card.meta = R"({"unresolved_claim_conflict":true})";
    auto unrelated = retrieved("unrelated", "Weather", "It rained all day.");
    const std::vector<RetrievedCard> input{unrelated, agent, distilled, conflict, user};

    EXPECT_THAT(ids(HybridRetriever::prioritizingPersonalEvidence(input, std::nullopt, query)),
                ElementsAre("unrelated", "agent", "distilled", "conflict", "user"));
    EXPECT_THAT(ids(HybridRetriever::prioritizingPersonalEvidence(input, PersonalFactKind::decision, query)),
                ElementsAre("user", "distilled", "unrelated", "agent", "conflict"));
}

TEST(ResultShaping, NearDuplicatesCollapseToTheFirstOfTheSameType) {
    const std::vector<RetrievedCard> input{
        retrieved("a", "Dentist Friday", "Bring  the card"), retrieved("b", "dentist friday!", "bring the card."),
        retrieved("c", "Dentist Friday", "Bring the card", {"vector"}, CardType::task)};
    EXPECT_THAT(ids(HybridRetriever::dedupeNearDuplicates(input)), ElementsAre("a", "c"));
}

TEST(ResultShaping, HistoricalCandidateIsKeptFirstWhenTheCutWouldLoseIt) {
    const auto h = retrieved("h", "Old", "Old", {"historical_fts"});
    struct Case {
        std::vector<RetrievedCard> input;
        int limit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {{retrieved("a"), retrieved("b"), retrieved("c"), retrieved("d"), h}, 3, {"h", "a", "b"}},
        {{retrieved("a"), h, retrieved("c"), retrieved("d")}, 3, {"a", "h", "c"}},
        {{retrieved("a"), retrieved("b")}, 3, {"a", "b"}},
        {{retrieved("a"), h}, 0, {}},
        {{retrieved("a"), retrieved("b"), retrieved("c")}, 2, {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(ids(HybridRetriever::preservingHistoricalCandidate(c.input, c.limit)), ElementsAreArray(c.expected));
    }
}

TEST(ScoringRules, PreferredTypesPerQueryClass) {
    EXPECT_EQ(HybridRetriever::preferredTypes(QueryClass::recallPoint),
              (std::set<CardType>{CardType::browsing, CardType::communication, CardType::purchaseConsideration,
                                  CardType::research, CardType::media}));
    EXPECT_EQ(HybridRetriever::preferredTypes(QueryClass::reflection),
              (std::set<CardType>{CardType::reflection, CardType::journalEntry, CardType::decision}));
    for (auto none : {QueryClass::now, QueryClass::temporalAgg, QueryClass::historicalConversation}) {
        EXPECT_TRUE(HybridRetriever::preferredTypes(none).empty());
    }
}

TEST(ScoringRules, LexicalAnchorsNeedFiveCharactersOrThreeWithANumeral) {
    EXPECT_THAT(HybridRetriever::lexicalAnchors("Budget 2024 for OSLO q3, ab1 budget; Ærøskøbing ٣٣٣"),
                ElementsAre("budget", "2024", "ab1", "budget", "ærøskøbing", "٣٣٣"));
    EXPECT_TRUE(HybridRetriever::lexicalAnchors("tea for two").empty());

    kit::Card card;
    card.title = "BUDGET review";
    card.body = "Numbers for 2024";
    EXPECT_EQ(HybridRetriever::lexicalOverlapCount({"budget", "2024", "budget", "oslo"}, card), 3);
    EXPECT_EQ(HybridRetriever::lexicalOverlapCount({}, card), 0);
}

} // namespace
} // namespace vesk::retrieval
