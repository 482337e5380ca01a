#include "VeskKit/Policies/Onboarding/OnboardingPracticeProgress.h"
#include "VeskKit/Policies/Onboarding/OnboardingPracticeRequest.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

using Status = OnboardingPracticeProgress::Status;
constexpr auto kWeather = OnboardingPracticeRequest::weather;

TEST(OnboardingPractice, TheWeatherExercise) {
    EXPECT_EQ(runtimeRequest(kWeather), "What\u2019s the weather tomorrow?");
    EXPECT_EQ(spokenPrompt(kWeather), runtimeRequest(kWeather));
    EXPECT_EQ(visibleSource(kWeather), std::nullopt);
    EXPECT_EQ(practiceComparisonForm("What\u2019s the weather tomorrow?"), "what s the weather tomorrow");
    EXPECT_EQ(practiceComparisonForm("  \u00c5RE-v\u00e6r 2!!"), "\u00e5re v\u00e6r 2");
    EXPECT_EQ(practiceComparisonForm("?!"), "");
}

TEST(OnboardingPractice, Matching) {
    const std::pair<const char*, bool> table[] = {
        {"what's the weather tomorrow", true},
        {"What's the weather tomorrow?", true},
        {"WHAT\u2019S THE WEATHER TOMORROW", true},
        {"  what  s,the weather\ttomorrow...", true},
        {"What is the weather tomorrow?", false},
        {"What\u2019s the weather today?", false},
        {"", false},
    };
    for (const auto& [text, matches] : table) {
        EXPECT_EQ(matchingPracticeRequest(text, kWeather),
                  matches ? std::optional<OnboardingPracticeRequest>(kWeather) : std::nullopt)
            << text;
    }
    EXPECT_EQ(matchingPracticeRequest("What\u2019s the weather tomorrow?", std::nullopt), std::nullopt);
}

TEST(OnboardingPractice, AnAnswerForTheRunningAttempt) {
    OnboardingPracticeProgress progress;
    EXPECT_EQ(progress.status(), Status::idle());
    const UUID attempt = UUID::random();
    EXPECT_EQ(progress.start(kWeather, attempt), attempt);
    EXPECT_TRUE(progress.isWorking());
    EXPECT_TRUE(progress.acceptTranscript("what's the weather tomorrow", kWeather, attempt));
    EXPECT_TRUE(progress.isWorking());
    EXPECT_TRUE(progress.acceptAnswer("\n  Sunny, 18 degrees.  \n", attempt));
    EXPECT_EQ(progress.status(), Status::answerReady("Sunny, 18 degrees."));
    EXPECT_TRUE(progress.hasUsefulAnswer());
    // A finished attempt takes no further results.
    EXPECT_FALSE(progress.acceptAnswer("again", attempt));
    EXPECT_FALSE(progress.fail("late", attempt));
    EXPECT_EQ(progress.status(), Status::answerReady("Sunny, 18 degrees."));
}

TEST(OnboardingPractice, LateResultsOfAnAbandonedAttemptChangeNothing) {
    OnboardingPracticeProgress progress;
    const UUID older = UUID::random();
    const UUID newer = UUID::random();
    progress.start(kWeather, older);
    progress.start(kWeather, newer);
    EXPECT_FALSE(progress.acceptAnswer("old answer", older));
    EXPECT_FALSE(progress.fail("old failure", older));
    EXPECT_FALSE(progress.acceptTranscript("nonsense", kWeather, older));
    EXPECT_TRUE(progress.isWorking());
    EXPECT_EQ(progress.attemptID(), newer);
}

TEST(OnboardingPractice, Failures) {
    const UUID attempt = UUID::random();
    const struct {
        const char* name;
        void (*act)(OnboardingPracticeProgress&, const UUID&);
        Status expected;
    } table[] = {
        {"blank answer", [](auto& p, const UUID& id) { EXPECT_TRUE(p.acceptAnswer(" \n\t", id)); },
         Status::failed("Tavren returned an empty answer. Try again.")},
        {"blank failure", [](auto& p, const UUID& id) { EXPECT_TRUE(p.fail("  ", id)); },
         Status::failed("Tavren couldn\u2019t finish this Ask. Try again.")},
        {"failure", [](auto& p, const UUID& id) { EXPECT_TRUE(p.fail("  The microphone is off.\n", id)); },
         Status::failed("The microphone is off.")},
        {"wrong transcript",
         [](auto& p, const UUID& id) { EXPECT_FALSE(p.acceptTranscript("what is the weather", kWeather, id)); },
         Status::failed("For this example, say \u201cWhat\u2019s the weather tomorrow?\u201d Or use typing.")},
    };
    for (const auto& row : table) {
        OnboardingPracticeProgress progress;
        progress.start(kWeather, attempt);
        row.act(progress, attempt);
        EXPECT_EQ(progress.status(), row.expected) << row.name;
        EXPECT_FALSE(progress.acceptAnswer("late answer", attempt)) << row.name;
        EXPECT_EQ(progress.status(), row.expected) << row.name;
    }
}

TEST(OnboardingPractice, Stop) {
    OnboardingPracticeProgress progress;
    progress.stop();
    EXPECT_EQ(progress.status(), Status::idle());

    const UUID attempt = UUID::random();
    progress.start(kWeather, attempt);
    progress.stop();
    EXPECT_EQ(progress.status(), Status::stopped());
    EXPECT_EQ(progress.attemptID(), attempt);
    EXPECT_FALSE(progress.acceptAnswer("late", attempt));

    progress.start(kWeather, attempt);
    progress.fail("broken", attempt);
    progress.stop();
    EXPECT_EQ(progress.status(), Status::failed("broken"));
    progress.start(kWeather, attempt);
    progress.acceptAnswer("fine", attempt);
    progress.stop();
    EXPECT_EQ(progress.status(), Status::answerReady("fine"));
}

} // namespace
} // namespace vesk::kit
