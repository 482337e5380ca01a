// The offline evaluator: ranking metrics on a small labelled set, duplicate
// identifiers counted once, replay, case and review JSON, and answer review.

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Retrieval/Evaluation/RetrievalEvaluator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vesk::retrieval {
namespace {

using ::testing::ElementsAre;

std::vector<RetrievedCard> ranked(const std::vector<std::string>& ids) {
    std::vector<RetrievedCard> out;
    for (const auto& id : ids) {
        kit::Card card;
        card.id = id;
        card.title = "Title";
        card.body = "Body text"; // 15 characters with the line feed: 3 tokens
        out.push_back(RetrievedCard{card, 1, {"fts"}, RetrievalScoreBreakdown::zero(), {}, {}});
    }
    return out;
}

RetrievalEvaluationCase labelled(std::set<std::string> relevant, int limit, std::set<std::string> excluded = {},
                                 std::set<std::string> stale = {}) {
    return RetrievalEvaluationCase("case", "query", QueryClass::recallTopic, std::move(relevant), std::move(excluded),
                                   std::move(stale), limit);
}

TEST(RetrievalEvaluator, MetricsOnASmallLabelledSet) {
    const double l3 = 1 / std::log2(3.0);
    struct Case {
        const char* name;
        RetrievalEvaluationCase evaluationCase;
        std::vector<std::string> results;
        RetrievalEvaluationResult expected;
    };
    const std::vector<Case> cases{
        {"two of three relevant, k above n", labelled({"a", "b", "c"}, 5), {"a", "b"},
         {"case", 0.4, 2.0 / 3, 1, (1 + l3) / (1 + l3 + 0.5), 0, 0, 6}},
        {"first relevant at rank three", labelled({"c"}, 10), {"x", "y", "c", "z"},
         {"case", 0.1, 1, 1.0 / 3, 0.5, 0, 0, 12}},
        {"no relevant labels", labelled({}, 3), {"x", "y"}, {"case", 0, 1, 0, 0, 0, 0, 6}},
        {"excluded and stale among two", labelled({"a"}, 10, {"x"}, {"a"}), {"a", "x"},
         {"case", 0.1, 1, 1, 1, 0.5, 0.5, 6}},
        {"cut at k", labelled({"c"}, 2), {"a", "b", "c"}, {"case", 0, 0, 0, 0, 0, 0, 6}},
    };
    for (const auto& c : cases) {
        const auto result = RetrievalEvaluator::evaluate(c.evaluationCase, ranked(c.results));
        EXPECT_EQ(result.caseId, c.expected.caseId) << c.name;
        EXPECT_DOUBLE_EQ(result.precisionAtK, c.expected.precisionAtK) << c.name;
        EXPECT_DOUBLE_EQ(result.recallAtK, c.expected.recallAtK) << c.name;
        EXPECT_DOUBLE_EQ(result.meanReciprocalRank, c.expected.meanReciprocalRank) << c.name;
        EXPECT_DOUBLE_EQ(result.ndcgAtK, c.expected.ndcgAtK) << c.name;
        EXPECT_DOUBLE_EQ(result.excludedHitRate, c.expected.excludedHitRate) << c.name;
        EXPECT_DOUBLE_EQ(result.staleAssertionRate, c.expected.staleAssertionRate) << c.name;
        EXPECT_EQ(result.selectedTokenEstimate, c.expected.selectedTokenEstimate) << c.name;
    }
}

TEST(RetrievalEvaluator, RepeatedIdentifierCountsOnce) {
    // Counting each position would give recall 2.0 and rates above 1.
    const auto result = RetrievalEvaluator::evaluate(labelled({"a"}, 10, {"a"}, {"a"}), ranked({"a", "a"}));
    EXPECT_EQ(result.recallAtK, 1.0);
    EXPECT_EQ(result.precisionAtK, 0.1);
    EXPECT_EQ(result.ndcgAtK, 1.0);
    EXPECT_EQ(result.excludedHitRate, 0.5);
    EXPECT_EQ(result.staleAssertionRate, 0.5);
}

TEST(RetrievalEvaluator, TokenEstimateCountsCharacters) {
    auto empty = ranked({"a"});
    empty[0].card.title.clear();
    empty[0].card.body.clear();
    EXPECT_EQ(RetrievalEvaluator::evaluate(labelled({}, 1), empty).selectedTokenEstimate, 1);
    auto long_ = ranked({"a"});
    long_[0].card.title = std::string(1000, 'x');
    long_[0].card.body = std::string(2000, 'y') + std::string(999, 'e') + "\xC3\xA9"; // é is one character
    EXPECT_EQ(RetrievalEvaluator::evaluate(labelled({}, 1), long_).selectedTokenEstimate, 1000);
}

TEST(RetrievalEvaluator, ReplayRunsCasesInOrderAndStopsAtTheFirstError) {
    const std::vector<RetrievalEvaluationCase> cases{
        RetrievalEvaluationCase("one", "q1", QueryClass::now, {"a"}),
        RetrievalEvaluationCase("two", "q2", QueryClass::now, {"b"}),
    };
    std::vector<std::string> asked;
    const auto results = RetrievalEvaluator::replay(cases, [&](const RetrievalEvaluationCase& c) {
        asked.push_back(c.id);
        return ranked({"a"});
    });
    EXPECT_THAT(asked, ElementsAre("one", "two"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].recallAtK, 1);
    EXPECT_EQ(results[1].recallAtK, 0);
    EXPECT_TRUE(RetrievalEvaluator::replay({}, [](const auto&) { return ranked({}); }).empty());
    EXPECT_THROW(RetrievalEvaluator::replay(cases,
                                            [](const RetrievalEvaluationCase& c) -> std::vector<RetrievedCard> {
                                                if (c.id == "two") throw std::runtime_error("store");
                                                return {};
                                            }),
                 std::runtime_error);
}

TEST(RetrievalEvaluationCaseJson, DefaultsClampsAndRoundTrip) {
    const auto minimal =
        decodeRetrievalEvaluationCase(json::parse(R"({"id":"c1","query":"q","relevantCardIds":["a"]})"));
    EXPECT_EQ(minimal, RetrievalEvaluationCase("c1", "q", QueryClass::recallTopic, {"a"}, {}, {}, 10));
    for (const char* text : {R"({"id":"c","query":"q","relevantCardIds":[],"queryClass":"nope","limit":0})",
                             R"({"id":"c","query":"q","relevantCardIds":[],"queryClass":null,"limit":-4})"}) {
        const auto decoded = decodeRetrievalEvaluationCase(json::parse(text));
        EXPECT_EQ(decoded.queryClass, QueryClass::recallTopic) << text;
        EXPECT_EQ(decoded.limit, 1) << text;
    }

    const RetrievalEvaluationCase full("c2", "q", QueryClass::recallPoint, {"a", "b"}, {"x"}, {"s"}, 4);
    json::Value encoded = full;
    EXPECT_EQ(encoded.size(), 7u);
    EXPECT_EQ(encoded["queryClass"], "RECALL-POINT");
    EXPECT_EQ(decodeRetrievalEvaluationCase(encoded), full);
}

TEST(RetrievalEvaluationCaseJson, MissingRequiredKeysAndWrongTypesFail) {
    for (const char* text : {R"({"query":"q","relevantCardIds":[]})", R"({"id":"c","relevantCardIds":[]})",
                             R"({"id":"c","query":"q"})", R"({"id":"c","query":"q","relevantCardIds":[],"queryClass":3})",
                             R"({"id":"c","query":"q","relevantCardIds":[],"limit":"5"})",
                             R"({"id":"c","query":"q","relevantCardIds":[],"staleCardIds":"a"})"}) {
        EXPECT_THROW(decodeRetrievalEvaluationCase(json::parse(text)), json::JsonError) << text;
    }
}

TEST(AnswerReview, GroupsForbiddenTermsAndCitations) {
    const auto review = RetrievalEvaluator::reviewAnswer(
        "The OFFER was sent to Kari [[source:card-1]] and [[source:Card-2]] then [[source:Card-2]].",
        {{"offer", "tilbud"}, {"invoice"}, {}}, {"kari", "secret", "KARI"}, {"card-1", "card-2"}, "en_US");
    EXPECT_EQ(review.expectedGroupsTotal, 3);
    EXPECT_EQ(review.expectedGroupsFound, 1);
    EXPECT_EQ(review.missingExpectedGroups, (std::vector<std::vector<std::string>>{{"invoice"}, {}}));
    EXPECT_THAT(review.forbiddenTermsFound, ElementsAre("kari", "KARI"));
    EXPECT_THAT(review.unrecognizedCitationRefs, ElementsAre("Card-2"));
    EXPECT_TRUE(review.requiresSemanticReview);

    const auto none = RetrievalEvaluator::reviewAnswer("Nothing", {}, {}, {}, "en_US");
    EXPECT_EQ(none.expectedGroupsFound, 0);
    EXPECT_EQ(none.expectedGroupsTotal, 0);

    json::Value encoded = review;
    EXPECT_EQ(decodeAnswerReview(encoded), review);
    encoded.erase("requiresSemanticReview");
    EXPECT_THROW(decodeAnswerReview(encoded), json::JsonError);
}

} // namespace
} // namespace vesk::retrieval
