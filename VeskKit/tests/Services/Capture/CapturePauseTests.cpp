#include "VeskKit/Services/Capture/CapturePauseDeadline.h"

#include "Base/Json/Reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vesk::kit {
namespace {

constexpr double kHour = 3600;

TEST(CapturePause, IsPausedAndGateDeadline) {
    const Date now = Date::fromReferenceSeconds(1000);
    const auto until = CapturePauseDeadline::until(now);
    EXPECT_FALSE(until.isPaused(now)); // at exactly the deadline capture runs again
    EXPECT_TRUE(until.isPaused(now.addingTimeInterval(-0.001)));
    EXPECT_EQ(until.gateDeadline(), now);

    EXPECT_FALSE(CapturePauseDeadline::resumed().isPaused(now));
    EXPECT_EQ(CapturePauseDeadline::resumed().gateDeadline(), std::nullopt);
    EXPECT_TRUE(CapturePauseDeadline::indefinitely().isPaused(Date::fromReferenceSeconds(1e10)));
    // Later than any deadline a user can pick (year 4001).
    EXPECT_GT(*CapturePauseDeadline::indefinitely().gateDeadline(), Date::fromUnixSeconds(6e10));
}

TEST(CapturePause, JsonUsesSecondsSince2001) {
    EXPECT_EQ(CapturePauseDeadline::until(Date::fromReferenceSeconds(0)).encoded(), R"({"until":{"_0":0}})");
    EXPECT_EQ(CapturePauseDeadline::until(Date::fromUnixSeconds(978307200 + kHour)).encoded(),
              R"({"until":{"_0":3600}})");
    EXPECT_EQ(CapturePauseDeadline::resumed().encoded(), R"({"resumed":{}})");
    EXPECT_EQ(CapturePauseDeadline::indefinitely().encoded(), R"({"indefinitely":{}})");

    for (const auto& value : {CapturePauseDeadline::resumed(), CapturePauseDeadline::indefinitely(),
                              CapturePauseDeadline::until(Date::fromReferenceSeconds(786543210.125))}) {
        EXPECT_EQ(CapturePauseDeadline::restored(value.encoded()), value);
    }
}

TEST(CapturePause, RestoredNeverFailsAndStaysPausedOnDamage) {
    EXPECT_EQ(CapturePauseDeadline::restored(std::nullopt), CapturePauseDeadline::resumed());
    for (const char* text : {"", "{}", R"({"resumed":{},"indefinitely":{}})", R"({"until":{}})",
                             R"({"until":{"_0":"3600"}})", R"({"until":{"_0":true}})", R"({"resumed":[]})",
                             "[]", "\xff"}) {
        EXPECT_EQ(CapturePauseDeadline::restored(std::string(text)), CapturePauseDeadline::indefinitely()) << text;
    }
    // Keys other than the three cases are ignored.
    EXPECT_EQ(CapturePauseDeadline::restored(R"({"resumed":{},"note":1})"), CapturePauseDeadline::resumed());
}

TEST(CapturePause, DecodingErrorTextForTwoCases) {
    try {
        json::decode<CapturePauseDeadline>(json::parse(R"({"resumed":{},"until":{"_0":1}})"));
        FAIL();
    } catch (const json::JsonError& e) {
        EXPECT_EQ(e.description(), "Invalid number of keys found, expected one.");
    }
}

TEST(CapturePause, RestOfTodayEndsAtLocalMidnight) {
    // 2024-06-10 23:59 in Oslo (UTC+2) is 21:59 UTC.
    const Date lateEvening = Date::fromUnixSeconds(1718056740);
    const auto deadline = CapturePauseDeadline::restOfToday(lateEvening, "Europe/Oslo");
    ASSERT_EQ(deadline.kind(), CapturePauseDeadline::Kind::until);
    EXPECT_EQ(deadline.deadline()->timeIntervalSince(lateEvening), 60);

    // 2024-03-31 is 23 hours long in Oslo: from 10:00 CEST (08:00 UTC) the day
    // ends at 22:00 UTC, 14 hours later rather than 15.
    const Date springMorning = Date::fromUnixSeconds(1711872000);
    const auto spring = CapturePauseDeadline::restOfToday(springMorning, "Europe/Oslo");
    EXPECT_EQ(spring.deadline()->timeIntervalSince(springMorning), 14 * kHour);

    EXPECT_EQ(CapturePauseDeadline::restOfToday(lateEvening, "Not/AZone"), CapturePauseDeadline::indefinitely());
}

TEST(CapturePause, UserMarkedImportant) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false},
        {R"({"capture_intent":"user_marked_important"})", true},
        {R"({"capture_intent":"user_marked_important","app":"x"})", true},
        {R"({"capture_intent":"User_Marked_Important"})", false},
        {R"({"capture_intent":"user_marked_important","n":1})", false},
        {R"({"capture_intent":"user_marked_important","a":[]})", false},
        {R"({"capture_intent":"user_marked_important","o":{}})", false},
        {R"({"other":"x"})", false},
        {"not json", false},
        {R"(["capture_intent"])", false},
    };
    for (const auto& [meta, expected] : cases) {
        EXPECT_EQ(CaptureIntent::isUserMarkedImportant(meta), expected) << meta.value_or("<absent>");
    }
}

} // namespace
} // namespace vesk::kit
