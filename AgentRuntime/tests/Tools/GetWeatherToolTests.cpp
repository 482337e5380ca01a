// The weather tool's label helpers.

#include "AgentRuntime/Tools/GetWeatherTool.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

TEST(GetWeatherTool, ConditionsAndSymbolsTakeTheFirstMatch) {
    const struct {
        const char* code;
        const char* english;
        const char* norwegian;
        const char* symbol;
    } cases[] = {
        {"heavyrainandthunder", "Thunderstorms", "Tordenvær", "cloud.bolt.rain.fill"},
        {"sleet_night", "Sleet", "Sludd", "cloud.snow.fill"},
        {"HeavyRain", "Heavy rain", "Kraftig regn", "cloud.rain.fill"},
        {"partlycloudy_night", "Partly cloudy", "Delvis skyet", "cloud.moon.fill"},
        {"fair_night", "Mostly clear", "Lettskyet", "moon.stars.fill"},
        {"clearsky_day", "Clear", "Klart", "sun.max.fill"},
        {"cloudy", "Cloudy", "Skyet", "cloud.fill"},
        {"fog", "Fog", "Tåke", "cloud.fog.fill"},
        {"hail", "Mixed conditions", "Skiftende vær", "cloud.sun.fill"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetWeatherTool::conditionLabel(c.code, false), c.english) << c.code;
        EXPECT_EQ(GetWeatherTool::conditionLabel(c.code, true), c.norwegian) << c.code;
        EXPECT_EQ(GetWeatherTool::symbol(c.code), c.symbol) << c.code;
    }
}

TEST(GetWeatherTool, CompassAndNumbers) {
    const struct {
        double degrees;
        const char* english;
        const char* norwegian;
    } cases[] = {{-10, "N", "N"}, {22.4, "N", "N"}, {22.5, "NE", "NØ"}, {67.5, "E", "Ø"},
                 {350, "N", "N"}, {200, "S", "S"},  {247.5, "W", "V"},  {720 + 135, "SE", "SØ"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetWeatherTool::compassDirection(c.degrees, false), c.english) << c.degrees;
        EXPECT_EQ(GetWeatherTool::compassDirection(c.degrees, true), c.norwegian) << c.degrees;
    }
    EXPECT_EQ(GetWeatherTool::decimal(12), "12");
    EXPECT_EQ(GetWeatherTool::decimal(-3), "-3");
    EXPECT_EQ(GetWeatherTool::decimal(2.25), "2.2");
    EXPECT_EQ(GetWeatherTool::decimal(0.46), "0.5");
}

TEST(GetWeatherTool, TimesAndDatesInThePlacesZone) {
    const auto date = Date::fromUnixMillis(1'774'864'800'000);  // 2026-03-30 10:00 UTC, a Monday
    EXPECT_EQ(GetWeatherTool::time(date, "Europe/Oslo", true), "12:00");
    EXPECT_EQ(GetWeatherTool::time(date, "America/New_York", false), "06:00");
    EXPECT_EQ(GetWeatherTool::day(date, "Europe/Oslo", true), "Man");
    EXPECT_EQ(GetWeatherTool::day(date, "Pacific/Kiritimati", false), "Tue");
    EXPECT_EQ(GetWeatherTool::dateLabel(date, "Europe/Oslo", false), "30 Mar 2026");
    EXPECT_EQ(GetWeatherTool::dateLabel(date, "Europe/Oslo", true).substr(0, 4), "30. ");
}

} // namespace
} // namespace vesk::agent
