// The query-understanding pieces retrieval reads: query class raw texts,
// entity mention candidates, the whole-word phrase test and the personal
// relation rule.

#include "Retrieval/Query/PersonalFactKind.h"
#include "Retrieval/Query/QueryClass.h"
#include "Retrieval/Query/QueryUnderstanding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::retrieval {
namespace {

using ::testing::ElementsAre;

TEST(QueryClass, RawTextsRoundTripCaseSensitively) {
    EXPECT_EQ(toString(QueryClass::historicalConversation), "HISTORICAL-CONVERSATION");
    EXPECT_EQ(queryClassFromString("RECALL-POINT"), QueryClass::recallPoint);
    EXPECT_EQ(queryClassFromString("recall-point"), std::nullopt);
    for (auto c : {QueryClass::now, QueryClass::temporalAgg, QueryClass::globalPlanning}) {
        EXPECT_EQ(queryClassFromString(toString(c)), c);
    }
    EXPECT_EQ(personalFactKindFromString("organization"), PersonalFactKind::organization);
    EXPECT_EQ(personalFactKindFromString("Organization"), std::nullopt);
}

TEST(QueryUnderstanding, MentionCandidatesAreLongestRunsFirstWithoutRepeats) {
    EXPECT_THAT(QueryUnderstanding::entityMentionCandidates("Ask Ola Nordmann, ask ola."),
                ElementsAre("ask ola nordmann", "ola nordmann ask", "nordmann ask ola", "ask ola", "ola nordmann",
                            "nordmann ask", "ask", "ola", "nordmann"));
    EXPECT_TRUE(QueryUnderstanding::entityMentionCandidates(" ,. ").empty());

    std::string many;
    for (int i = 0; i < 200; ++i) many += "w" + std::to_string(i) + " ";
    EXPECT_EQ(QueryUnderstanding::entityMentionCandidates(many).size(), 381u);
}

TEST(QueryUnderstanding, PhrasesMatchWholeWordsOnly) {
    EXPECT_TRUE(QueryUnderstanding::containsPhrase("Call them ALL-E, now", {"all e"}));
    EXPECT_TRUE(QueryUnderstanding::containsPhrase("hva gjorde vi i går?", {"i går"}));
    EXPECT_FALSE(QueryUnderstanding::containsPhrase("the tallest tree", {"alle"}));
}

TEST(PersonalFactEvidence, RelationStatementsNeedTheOwnerAndNoHedge) {
    struct Case {
        PersonalFactKind kind;
        std::string query;
        std::string text;
        bool supports;
    };
    const std::vector<Case> cases{
        {PersonalFactKind::decision, "what did we decide", "We decided to ship in May.", true},
        {PersonalFactKind::decision, "what did we decide", "They decided to ship in May.", false},
        {PersonalFactKind::decision, "what did we decide", "Maybe we decided to ship in May.", false},
        // A qualifier of the question must stand in the evidence.
        {PersonalFactKind::decision, "what did we decide about the launch", "We decided to ship in May.", false},
        {PersonalFactKind::decision, "what did we decide about the launch", "We decided the launch is in May.", true},
        {PersonalFactKind::project, "what is my project", "Nothing here. I think my project is Lighthouse.", true},
        {PersonalFactKind::person, "who is my colleague", "Kari is my colleague at the office.", true},
        {PersonalFactKind::person, "who is my colleague", "Kari is a colleague.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PersonalFactEvidence::supportsPersonalRelation(c.kind, c.text, c.query), c.supports) << c.text;
    }
}

} // namespace
} // namespace vesk::retrieval
