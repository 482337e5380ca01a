// Screen-time analysis: slices from evidence and lifecycle events, their
// classes and identities, and the two-hour buckets in Oslo time.

#include "AgentRuntime/Tools/ScreenTimeAnalyzer.h"

#include <gtest/gtest.h>

namespace vesk::agent {
namespace {

constexpr std::int64_t kMinute = 60'000;
/// 2026-03-10 00:00 in Oslo (CET).
constexpr std::int64_t kDay = 1'773'097'200'000;

kit::Moment evidence(std::int64_t ts, std::string app, std::optional<std::string> url = std::nullopt) {
    static int next = 0;
    kit::Moment m;
    m.id = "m" + std::to_string(++next);
    m.seq = next;
    m.ts = ts;
    m.kind = kit::MomentKind::screenshot;
    m.appBundleId = std::move(app);
    m.url = std::move(url);
    return m;
}

kit::Moment event(std::int64_t ts, const std::string& name, std::optional<std::string> app = std::nullopt,
                  const std::string& extra = "") {
    auto m = evidence(ts, app.value_or(""));
    if (!app) m.appBundleId.reset();
    m.kind = kit::MomentKind::appEvent;
    m.meta = R"({"event":")" + name + "\"" + extra + "}";
    return m;
}

class ScreenTimeAnalyzerTest : public ::testing::Test {
protected:
    ScreenTimeReport analyze(std::vector<kit::Moment> moments, MillisRange range = {kDay, kDay + 24 * 60 * kMinute - 1}) {
        return ScreenTimeAnalyzer::analyze(std::move(moments), range, calendar);
    }
    static double minutesOf(const ScreenTimeReport& report, std::string_view id) {
        for (const auto& app : report.apps) {
            if (app.id == id) return app.minutes;
        }
        return -1;
    }
    ToolCalendar calendar;
};

TEST_F(ScreenTimeAnalyzerTest, NothingObserved) {
    const auto report = analyze({evidence(kDay + 25 * 60 * kMinute, "com.microsoft.vscode")});
    EXPECT_EQ(report.observedMinutes, 0);
    EXPECT_TRUE(report.apps.empty());
    ASSERT_EQ(report.productiveHours.size(), 12u);
    EXPECT_EQ(report.productiveHours.front().label, "00\u201302");
    EXPECT_EQ(report.productiveHours.back().label, "22\u201324");
    EXPECT_FALSE(report.firstObservedAt);
    EXPECT_FALSE(report.lastObservedAt);
}

TEST_F(ScreenTimeAnalyzerTest, EvidenceExtendsSlicesByAtMostFiveMinutes) {
    const auto t = kDay + 9 * 60 * kMinute;
    const struct {
        const char* name;
        std::vector<kit::Moment> moments;
        double minutes;
    } cases[] = {
        {"4 minutes apart", {evidence(t, "com.microsoft.vscode"), evidence(t + 4 * kMinute, "com.microsoft.vscode")}, 9},
        {"20 minutes apart", {evidence(t, "com.microsoft.vscode"), evidence(t + 20 * kMinute, "com.microsoft.vscode")}, 10},
        {"from before the range", {evidence(kDay - 30 * kMinute, "com.microsoft.vscode"),
                                   evidence(kDay - 27 * kMinute, "com.microsoft.vscode"),
                                   evidence(kDay - 24 * kMinute, "com.microsoft.vscode")}, 0},
        {"idle start 2 minutes back", {evidence(t, "com.microsoft.vscode"),
                                       event(t + 4 * kMinute, "idle_start", std::nullopt, R"(,"idle_before_ms":120000)")}, 2},
        {"idle start, text idle", {evidence(t, "com.microsoft.vscode"),
                                   event(t + 4 * kMinute, "idle_start", std::nullopt, R"(,"idle_before_ms":"soon")")}, 4},
        {"idle start as a signed text", {evidence(t, "com.microsoft.vscode"),
                                         event(t + 4 * kMinute, "idle_start", std::nullopt, R"(,"idle_before_ms":"+60000")")}, 3},
        {"unlock drops the slice", {evidence(t, "com.microsoft.vscode"), event(t + 4 * kMinute, "unlock")}, 0},
        {"lock ends it", {evidence(t, "com.microsoft.vscode"), event(t + 3 * kMinute, "lock")}, 3},
        {"quit of another app", {evidence(t, "com.microsoft.vscode"), event(t + 1 * kMinute, "quit", "com.apple.mail")}, 5},
        {"unknown event", {evidence(t, "com.microsoft.vscode"), event(t + 1 * kMinute, "teleport")}, 5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(analyze(c.moments).observedMinutes, c.minutes) << c.name;
    }

    // A slice begun 30 minutes before the range counts from its start.
    const auto clipped = analyze({evidence(kDay - 30 * kMinute, "com.microsoft.vscode"),
                                  event(kDay - 28 * kMinute, "active_heartbeat", "com.microsoft.vscode"),
                                  evidence(kDay - 2 * kMinute, "com.microsoft.vscode")},
                                 {kDay, kDay + 60 * kMinute});
    EXPECT_DOUBLE_EQ(clipped.observedMinutes, 3);
    EXPECT_EQ(clipped.firstObservedAt, kDay);
}

TEST_F(ScreenTimeAnalyzerTest, BrowserSitesAreIdentitiesOfTheirOwn) {
    const auto t = kDay + 20 * 60 * kMinute;
    const auto report = analyze({
        evidence(t, "com.apple.Safari", "https://m.youtube.com/watch?v=1"),
        evidence(t + 2 * kMinute, "com.apple.Safari", "www.GitHub.com/org/repo"),
        evidence(t + 10 * kMinute, "com.apple.Safari", "http://"),
        evidence(t + 30 * kMinute, "com.apple.Safari", "https://news.example.co.uk/a"),
    });
    EXPECT_DOUBLE_EQ(minutesOf(report, "web:m.youtube.com"), 2);
    EXPECT_DOUBLE_EQ(minutesOf(report, "web:github.com"), 5);
    EXPECT_DOUBLE_EQ(minutesOf(report, "app:com.apple.safari"), 5);
    EXPECT_DOUBLE_EQ(minutesOf(report, "web:news.example.co.uk"), 5);
    for (const auto& app : report.apps) {
        if (app.id == "web:m.youtube.com") {
            EXPECT_EQ(app.label, "YouTube");
            EXPECT_EQ(app.kind, ScreenTimeActivityKind::leisure);
        }
        if (app.id == "web:github.com") {
            EXPECT_EQ(app.kind, ScreenTimeActivityKind::productive);
        }
        if (app.id == "app:com.apple.safari") {
            EXPECT_EQ(app.kind, ScreenTimeActivityKind::neutral);
        }
        if (app.id == "web:news.example.co.uk") {
            EXPECT_EQ(app.label, "Co");
        }
    }
    EXPECT_DOUBLE_EQ(report.leisureMinutes, 2);
    EXPECT_DOUBLE_EQ(report.productiveMinutes, 5);
    EXPECT_DOUBLE_EQ(report.observedMinutes, 17);
}

TEST_F(ScreenTimeAnalyzerTest, HostsAndNames) {
    EXPECT_EQ(ScreenTimeAnalyzer::normalizedHost(std::string("WWW.Example.COM/x")), "example.com");
    EXPECT_EQ(ScreenTimeAnalyzer::normalizedHost(std::string("")), std::nullopt);
    EXPECT_EQ(ScreenTimeAnalyzer::normalizedHost(std::nullopt), std::nullopt);
    EXPECT_EQ(ScreenTimeAnalyzer::friendlySiteName("docs.notion.so"), "Notion");
    EXPECT_EQ(ScreenTimeAnalyzer::friendlySiteName("mail.proton.me"), "Proton");
    EXPECT_EQ(ScreenTimeAnalyzer::friendlySiteName("localhost"), "Localhost");
    EXPECT_EQ(ScreenTimeAnalyzer::classify(std::string("com.spotify.client"), std::nullopt),
              ScreenTimeActivityKind::leisure);
    EXPECT_EQ(ScreenTimeAnalyzer::classify(std::nullopt, std::nullopt), ScreenTimeActivityKind::neutral);
    EXPECT_EQ(ScreenTimeAnalyzer::metaInteger("n", std::string(R"({"n":12.9})")), 12);
    EXPECT_EQ(ScreenTimeAnalyzer::metaInteger("n", std::string(R"({"n":"-7"})")), -7);
    EXPECT_EQ(ScreenTimeAnalyzer::metaInteger("n", std::string(R"({"n":"7x"})")), std::nullopt);
    EXPECT_EQ(ScreenTimeAnalyzer::metaInteger("n", std::string(R"([1])")), std::nullopt);
}

TEST_F(ScreenTimeAnalyzerTest, ProductiveTimeFillsTwoHourBucketsInOsloTime) {
    std::vector<kit::Moment> moments;
    for (auto t = kDay + 570 * kMinute; t < kDay + 645 * kMinute; t += 4 * kMinute) {
        moments.push_back(event(t, "active_heartbeat", "com.microsoft.vscode"));
    }
    moments.push_back(event(kDay + 645 * kMinute, "screen_sleep"));
    // Across midnight: 23:50 to 00:10.
    for (int minute = 23 * 60 + 50; minute <= 24 * 60 + 6; minute += 4) {
        moments.push_back(evidence(kDay + minute * kMinute, "com.apple.Terminal"));
    }
    moments.push_back(event(kDay + (24 * 60 + 10) * kMinute, "lock"));
    const auto report = analyze(moments, {kDay, kDay + 2 * 24 * 60 * kMinute});
    EXPECT_NEAR(report.productiveHours[4].minutes, 30, 1e-9);   // 08–10
    EXPECT_NEAR(report.productiveHours[5].minutes, 45, 1e-9);   // 10–12
    EXPECT_NEAR(report.productiveHours[11].minutes, 10, 1e-9);  // 22–24
    EXPECT_NEAR(report.productiveHours[0].minutes, 10, 1e-9);   // 00–02 of the next day
    EXPECT_NEAR(report.productiveMinutes, 95, 1e-9);
}

TEST_F(ScreenTimeAnalyzerTest, BucketsOnTheNightTheClocksGoForward) {
    // 2026-03-29 in Oslo: 02:00 CET becomes 03:00 CEST. 01:30 to 03:30 wall
    // time is one hour; half of it before the jump.
    const std::int64_t dayStart = 1'774'738'800'000;  // 00:00 CET
    std::vector<kit::Moment> moments;
    for (auto t = dayStart + 90 * kMinute; t <= dayStart + 150 * kMinute; t += 3 * kMinute) {
        moments.push_back(evidence(t, "com.microsoft.vscode"));
    }
    moments.push_back(event(dayStart + 150 * kMinute, "lock"));
    const auto report = analyze(moments, {dayStart, dayStart + 23 * 60 * kMinute - 1});
    EXPECT_NEAR(report.productiveMinutes, 60, 1e-9);
    EXPECT_NEAR(report.productiveHours[0].minutes, 30, 1e-9);
    EXPECT_NEAR(report.productiveHours[1].minutes, 30, 1e-9);
}

TEST_F(ScreenTimeAnalyzerTest, AppsAreOrderedByMinutesThenLabel) {
    const auto t = kDay + 9 * 60 * kMinute;
    const auto report = analyze({evidence(t, "org.zeta.App"), evidence(t + 10 * kMinute, "org.alpha.App"),
                                 evidence(t + 20 * kMinute, "org.mid.App"), evidence(t + 22 * kMinute, "org.mid.App")});
    ASSERT_EQ(report.apps.size(), 3u);
    EXPECT_EQ(report.apps[0].label, "App");  // 7 minutes
    EXPECT_EQ(report.apps[0].id, "app:org.mid.app");
    EXPECT_EQ(report.apps[1].id, "app:org.alpha.app");
    EXPECT_EQ(report.apps[2].id, "app:org.zeta.app");
}

} // namespace
} // namespace vesk::agent
