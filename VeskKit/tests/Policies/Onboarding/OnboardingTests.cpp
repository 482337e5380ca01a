#include "VeskKit/Policies/Onboarding/OnboardingDwell.h"
#include "VeskKit/Policies/Onboarding/OnboardingJourney.h"
#include "VeskKit/Policies/Onboarding/OnboardingMeasuredPage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include "Base/Json/JsonError.h"

namespace vesk::kit {
namespace {

using Step = OnboardingJourney::Step;
using Page = OnboardingMeasuredPage;
using History = std::optional<std::vector<std::int64_t>>;

TEST(OnboardingJourney, StepRawValues) {
    for (const std::int64_t unused : {1, 2, 3, 13, 14, -1, 17}) {
        EXPECT_EQ(OnboardingJourney::stepFromRawValue(unused), std::nullopt) << unused;
    }
    EXPECT_EQ(OnboardingJourney::stepFromRawValue(15), Step::film);
    EXPECT_EQ(OnboardingJourney::stepFromRawValue(11), Step::practice);
    for (const Step step : OnboardingJourney::allCases) {
        EXPECT_EQ(OnboardingJourney::stepFromRawValue(OnboardingJourney::rawValue(step)), step);
    }
}

TEST(OnboardingJourney, Resuming) {
    const struct {
        std::int64_t step;
        History history;
        Step expectedStep;
        std::vector<Step> expectedHistory;
    } table[] = {
        {16, std::vector<std::int64_t>{0, 15}, Step::microphone, {Step::welcome, Step::film}},
        {7, std::nullopt, Step::microphone, {Step::welcome, Step::film}},
        {3, std::nullopt, Step::film, {Step::welcome}},
        {0, std::nullopt, Step::welcome, {}},
        {4, std::vector<std::int64_t>{0}, Step::welcome, {}},
        {17, std::vector<std::int64_t>{0, 15}, Step::welcome, {}},
        {-1, std::vector<std::int64_t>{0, 15}, Step::welcome, {}},
        {11, std::vector<std::int64_t>{0, 4, 1, 2, 15}, Step::practice, {Step::welcome, Step::film}},
        {16, std::vector<std::int64_t>{0, 16, 16}, Step::microphone, {Step::welcome}},
        {16, std::vector<std::int64_t>{0, 20}, Step::microphone, {Step::welcome, Step::film}},
        {14, std::vector<std::int64_t>{0, -1}, Step::practice, {Step::welcome, Step::film, Step::microphone}},
        {11, std::vector<std::int64_t>{}, Step::practice, {}},
        // Runs collapse after migration, and only trailing copies of the step go.
        {16, std::vector<std::int64_t>{16, 0, 0, 4, 13, 16, 5}, Step::microphone,
         {Step::microphone, Step::welcome, Step::film}},
    };
    for (const auto& row : table) {
        const OnboardingJourney journey(row.step, row.history, true);
        EXPECT_EQ(journey.step(), row.expectedStep) << row.step;
        EXPECT_EQ(journey.history(), row.expectedHistory) << row.step;
        EXPECT_EQ(OnboardingJourney(row.step, row.history, false), journey);
    }
}

TEST(OnboardingJourney, ResumingAPermissionStep) {
    for (const std::int64_t permission : {8, 9}) {
        const auto journey = OnboardingJourney::resumingPermission(permission, false);
        EXPECT_EQ(journey.step(), Step::microphone);
        EXPECT_EQ(journey.history(), (std::vector<Step>{Step::welcome, Step::film}));
    }
    for (const std::int64_t other : {0, 7, 10, 16, -3}) {
        EXPECT_EQ(OnboardingJourney::resumingPermission(other, true), OnboardingJourney()) << other;
    }
    EXPECT_TRUE(OnboardingJourney::shouldPresent(false));
    EXPECT_FALSE(OnboardingJourney::shouldPresent(true));
}

TEST(OnboardingJourney, Moves) {
    OnboardingJourney journey;
    journey.go(Step::plan);
    journey.go(Step::welcome);
    EXPECT_EQ(journey, OnboardingJourney());

    journey.next();
    EXPECT_EQ(journey.step(), Step::film);
    journey.back();
    EXPECT_EQ(journey, OnboardingJourney());
    journey.back();
    EXPECT_EQ(journey, OnboardingJourney());

    journey.next();
    journey.finishImport();
    EXPECT_EQ(journey.step(), Step::microphone);
    EXPECT_EQ(journey.history(), (std::vector<Step>{Step::welcome, Step::film}));
    journey.next();
    EXPECT_EQ(journey.step(), Step::practice);
    journey.next();
    EXPECT_EQ(journey.step(), Step::practice);
    journey.go(Step::welcome);
    EXPECT_EQ(journey.history(), (std::vector<Step>{Step::welcome, Step::film, Step::microphone, Step::practice}));
}

TEST(OnboardingMeasuredPage, NamesAndSteps) {
    EXPECT_EQ(toString(Page::screenRecording), "screen_recording");
    EXPECT_EQ(onboardingMeasuredPageFromString("screenRecording"), std::nullopt);
    for (const Page page : kAllOnboardingMeasuredPages) {
        const nlohmann::json json = page;
        EXPECT_EQ(json, std::string(toString(page)));
        EXPECT_EQ(json.get<Page>(), page);
    }
    EXPECT_THROW(nlohmann::json("Film").get<Page>(), json::JsonError);
    EXPECT_EQ(onboardingMeasuredPage(Step::film), Page::film);
    EXPECT_EQ(onboardingMeasuredPage(Step::practice), Page::practice);
    EXPECT_EQ(onboardingMeasuredPage(Step::privacy), std::nullopt);
    EXPECT_EQ(onboardingMeasuredPage(Step::plan), std::nullopt);
}

TEST(OnboardingDwell, CountsActiveTimePerPage) {
    OnboardingDwell dwell;
    dwell.show(Page::film, true, 100);
    dwell.checkpoint(160);
    EXPECT_EQ(dwell.seconds().at(Page::film), 60);
    dwell.checkpoint(150); // the clock went back: nothing added, the stretch restarts
    EXPECT_EQ(dwell.seconds().at(Page::film), 60);
    EXPECT_EQ(dwell.activeSince(), 150);
    dwell.checkpoint(155);
    EXPECT_EQ(dwell.seconds().at(Page::film), 65);

    dwell.setActive(false, 170); // counts up to 170, then stops counting
    dwell.checkpoint(500);
    EXPECT_EQ(dwell.seconds().at(Page::film), 80);
    dwell.setActive(true, 600);
    dwell.show(Page::microphone, false, 610); // film gets its last 10 seconds
    EXPECT_EQ(dwell.seconds().at(Page::film), 90);
    EXPECT_EQ(dwell.seconds().at(Page::microphone), 0);
    EXPECT_EQ(dwell.activeSince(), std::nullopt);
    dwell.setActive(true, 700);
    dwell.stop(730);
    EXPECT_EQ(dwell.seconds().at(Page::microphone), 30);
    EXPECT_EQ(dwell.page(), std::nullopt);
    dwell.checkpoint(900);
    EXPECT_EQ(dwell.seconds().at(Page::microphone), 30);
}

TEST(OnboardingDwell, EdgeCases) {
    OnboardingDwell dwell;
    dwell.setActive(true, 10); // no page: no stretch
    EXPECT_EQ(dwell.activeSince(), std::nullopt);

    dwell.show(Page::practice, true, 0);
    dwell.checkpoint(1e9);
    EXPECT_EQ(dwell.seconds().at(Page::practice), 86'400);
    dwell.checkpoint(2e9);
    EXPECT_EQ(dwell.seconds().at(Page::practice), 86'400);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    OnboardingDwell other;
    other.show(Page::welcome, true, 5);
    other.checkpoint(nan); // ignored, the stretch stays
    other.checkpoint(std::numeric_limits<double>::infinity());
    EXPECT_EQ(other.activeSince(), 5);
    other.checkpoint(7);
    EXPECT_EQ(other.seconds().at(Page::welcome), 2);
}

} // namespace
} // namespace vesk::kit
