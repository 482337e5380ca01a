#include "VeskKit/Policies/Ask/AskWorkIntent.h"
#include "VeskKit/Records/AskFailure.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::kit {
namespace {

using Profile = AskWorkBudget::Profile;

std::string words(int count, std::string_view connector) {
    std::string text = "alpha";
    for (int i = 1; i < count; ++i) text += (i == 10 || i == 20) ? " " + std::string(connector) : " word";
    return text;
}

TEST(AskWorkIntent, ProfileFollowsTheWording) {
    EXPECT_EQ(AskWorkIntent::profile("Please analyze the codebase"), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile("Analyze this"), Profile::ordinary);
    EXPECT_EQ(AskWorkIntent::profile("Fix it"), Profile::ordinary);
    EXPECT_EQ(AskWorkIntent::profile("Gå gjennom prosjektet"), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile("Deep-dive, please!"), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile("Undersøk dette"), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile("  ...  "), Profile::ordinary);
    EXPECT_EQ(AskWorkIntent::profile("Keep working on it"), Profile::extended);
}

TEST(AskWorkIntent, LongRequestsWithTwoConnectorsAreExtended) {
    EXPECT_EQ(AskWorkIntent::profile(words(30, "and")), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile(words(27, "and")), Profile::ordinary);
    EXPECT_EQ(AskWorkIntent::profile(words(30, "og")), Profile::extended);
    // A connector at either end is not counted: the folded text has no
    // leading or trailing space.
    EXPECT_EQ(AskWorkIntent::profile("and " + words(28, "word") + " then"), Profile::ordinary);
}

TEST(AskWorkIntent, ReasoningJobTestMakesTheProfileExtended) {
    const AskWorkIntent::ReasoningJobTest always = [](std::string_view) { return true; };
    EXPECT_EQ(AskWorkIntent::profile("What time is it?", always), Profile::extended);
    EXPECT_EQ(AskWorkIntent::profile("What time is it?"), Profile::ordinary);
}

TEST(AskWorkIntent, BackgroundWorkAndPublicResearch) {
    EXPECT_TRUE(AskWorkIntent::requestsBackgroundWork("Bakgrunnsarbeid, takk"));
    EXPECT_TRUE(AskWorkIntent::requestsBackgroundWork("do it in the background"));
    EXPECT_FALSE(AskWorkIntent::requestsBackgroundWork("backgrounds are nice"));
    EXPECT_FALSE(AskWorkIntent::requestsBackgroundWork(""));
    EXPECT_TRUE(AskWorkIntent::requiresTaskSurface("jobb videre med dette"));

    EXPECT_FALSE(AskWorkIntent::requestsPublicResearch("Research my files"));
    EXPECT_TRUE(AskWorkIntent::requestsPublicResearch("Compare sources online"));
    EXPECT_TRUE(AskWorkIntent::requestsPublicResearch("Report with sources"));
    EXPECT_FALSE(AskWorkIntent::requestsPublicResearch("Sources online"));
    EXPECT_TRUE(AskWorkIntent::requestsPublicResearch("Sources online in the background"));
    EXPECT_TRUE(AskWorkIntent::requestsPublicResearch("Kartlegg markedet"));
}

TEST(AskWorkIntent, ProfileRawValues) {
    EXPECT_EQ(toString(Profile::extended), "extended");
    EXPECT_EQ(askWorkProfileFromString("ordinary"), Profile::ordinary);
    EXPECT_EQ(askWorkProfileFromString("Extended"), std::nullopt);
}

TEST(AskWorkLimitError, DescribesItselfAsTheWorkLimitSentence) {
    const AskWorkLimitError error;
    EXPECT_STREQ(error.what(), std::string(consumerMessage(AskFailure::workLimitReached)).c_str());
}

TEST(AskWorkIntent, PublicResearchPhrasesInBothLanguages) {
    struct Case {
        const char* utterance;
        bool research;
    };
    const Case cases[] = {
        {"Lag en rapport med kilder", true},            // source and deliverable, no web word
        {"Sammenligning med kildeliste på nettet", true}, // with the web word "pa nettet" after folding
        {"Offentlige kilder om strømpriser", true},
        {"Utred saken", true},
        {"Kilder på nettet", false},                     // web and source but no deliverable
        {"Kilder på nettet i bakgrunnen", true},         // ... unless background work is asked for
        {"Undersøk det du vet om meg", false},           // a private source wins
        {"Investigation of my emails", false},
        {"Web research on heat pumps", true},
        {"A study online", false},
        {"A study with citations online", true},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AskWorkIntent::requestsPublicResearch(c.utterance), c.research) << c.utterance;
    }
}

Date at(double seconds) { return Date::fromReferenceSeconds(1000 + seconds); }

TEST(AskWorkBudget, DeadlinesAtTheirBoundaries) {
    const Date start = at(0);
    EXPECT_FALSE(AskWorkBudget::isExpired(start, at(89.9), Profile::ordinary, 0));
    EXPECT_TRUE(AskWorkBudget::isExpired(start, at(90), Profile::ordinary, 0));
    EXPECT_FALSE(AskWorkBudget::isExpired(start, at(90), Profile::ordinary, 1));
    EXPECT_FALSE(AskWorkBudget::isExpired(start, at(299.9), Profile::extended, 0));
    EXPECT_TRUE(AskWorkBudget::isExpired(start, at(300), Profile::extended, 0));

    EXPECT_DOUBLE_EQ(AskWorkBudget::remainingSeconds(start, at(30), Profile::ordinary, 0), 60);
    EXPECT_DOUBLE_EQ(AskWorkBudget::remainingSeconds(start, at(400), Profile::ordinary, 2), 0);
    EXPECT_DOUBLE_EQ(AskWorkBudget::toolRemainingSeconds(start, at(44), Profile::ordinary, 0), 1);
    EXPECT_DOUBLE_EQ(AskWorkBudget::toolRemainingSeconds(start, at(45), Profile::ordinary, 0), 0);
    EXPECT_DOUBLE_EQ(AskWorkBudget::toolRemainingSeconds(start, at(254), Profile::ordinary, 1), 1);
    EXPECT_DOUBLE_EQ(AskWorkBudget::toolRemainingSeconds(start, at(255), Profile::ordinary, 1), 0);

    EXPECT_FALSE(AskWorkBudget::shouldSynthesizeNow(start, at(254.9), Profile::ordinary, 1));
    EXPECT_TRUE(AskWorkBudget::shouldSynthesizeNow(start, at(255), Profile::ordinary, 1));
    EXPECT_FALSE(AskWorkBudget::shouldSynthesizeNow(start, at(400), Profile::extended, 0));

    EXPECT_FALSE(AskTurnDeadline::isExpired(start, at(89.999)));
    EXPECT_TRUE(AskTurnDeadline::isExpired(start, at(90)));
    EXPECT_TRUE(AskTurnDeadline::isExpired(start, at(5), 5));
}

} // namespace
} // namespace vesk::kit
