#include "VeskKit/Services/Config/WeekOneFeedback.h"

#include "Platform/Defaults/FakeDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vesk::kit {
namespace {

using platform::FakeDefaults;
constexpr double kWeek = 604800;

nlohmann::json storedDate(double referenceSeconds) { return nlohmann::json{{"$date", referenceSeconds}}; }

TEST(Feedback, FirstRunNeverPrompts) {
    FakeDefaults defaults;
    WeekOneFeedback feedback(defaults);
    const Date first = Date::fromReferenceSeconds(1000);
    feedback.recordOpen(first);
    EXPECT_EQ(defaults.object(WeekOneFeedback::kFirstOpenKey), storedDate(1000));
    EXPECT_FALSE(feedback.takePresentation(first.addingTimeInterval(8 * 86400)));
    EXPECT_FALSE(defaults.object(WeekOneFeedback::kResponseKey));
}

TEST(Feedback, LaterRunPromptsOnceAfterAWeek) {
    FakeDefaults defaults;
    defaults.set(WeekOneFeedback::kFirstOpenKey, storedDate(1000));
    {
        WeekOneFeedback early(defaults);
        EXPECT_FALSE(early.takePresentation(Date::fromReferenceSeconds(1000 + kWeek - 1)));
    }
    WeekOneFeedback feedback(defaults);
    EXPECT_TRUE(feedback.takePresentation(Date::fromReferenceSeconds(1000 + kWeek)));
    EXPECT_EQ(defaults.string(WeekOneFeedback::kResponseKey), "shown");
    EXPECT_FALSE(feedback.takePresentation(Date::fromReferenceSeconds(1000 + 2 * kWeek)));
    WeekOneFeedback nextRun(defaults);
    EXPECT_FALSE(nextRun.takePresentation(Date::fromReferenceSeconds(1000 + 3 * kWeek)));
    EXPECT_EQ(defaults.object(WeekOneFeedback::kFirstOpenKey), storedDate(1000)); // written once
}

TEST(Feedback, FirstOpenInTheFutureOrNotADate) {
    FakeDefaults defaults;
    defaults.set(WeekOneFeedback::kFirstOpenKey, storedDate(5000));
    EXPECT_FALSE(WeekOneFeedback(defaults).takePresentation(Date::fromReferenceSeconds(4000)));

    FakeDefaults other;
    other.set(WeekOneFeedback::kFirstOpenKey, "2024-01-01");
    WeekOneFeedback feedback(other);
    EXPECT_FALSE(feedback.takePresentation(Date::fromReferenceSeconds(9e6)));
    EXPECT_EQ(other.object(WeekOneFeedback::kFirstOpenKey), storedDate(9e6));
}

TEST(Feedback, FinishOnlyAnswersAShownPrompt) {
    FakeDefaults defaults;
    WeekOneFeedback feedback(defaults);
    feedback.finish(WeekOneFeedback::Response::dismissed);
    EXPECT_FALSE(defaults.object(WeekOneFeedback::kResponseKey));

    defaults.set(WeekOneFeedback::kResponseKey, "shown");
    feedback.finish(WeekOneFeedback::Response::yes);
    EXPECT_EQ(defaults.string(WeekOneFeedback::kResponseKey), "yes");
    feedback.finish(WeekOneFeedback::Response::no);
    EXPECT_EQ(defaults.string(WeekOneFeedback::kResponseKey), "yes");

    EXPECT_EQ(WeekOneFeedback::responseFromString("dismissed"), WeekOneFeedback::Response::dismissed);
    EXPECT_EQ(WeekOneFeedback::responseFromString("Yes"), std::nullopt);
}

TEST(Feedback, UnpersistableWritesHoldForTheRun) {
    FakeDefaults defaults;
    defaults.set(WeekOneFeedback::kFirstOpenKey, storedDate(0));
    defaults.setFailWrites(true);
    WeekOneFeedback feedback(defaults);
    EXPECT_TRUE(feedback.takePresentation(Date::fromReferenceSeconds(kWeek)));
    EXPECT_FALSE(feedback.takePresentation(Date::fromReferenceSeconds(kWeek)));
}

} // namespace
} // namespace vesk::kit
