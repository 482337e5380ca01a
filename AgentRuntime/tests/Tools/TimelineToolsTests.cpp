// The timeline and screen-time tools over a real store, in Oslo days.

#include "AgentRuntime/Tools/TimelineTools.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/tests/Tools/ToolTestSupport.h"
#include "Base/Json/Reader.h"

namespace vesk::agent {
namespace {

using testing::kNow;
using testing::ToolStoreTest;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

kit::WorkSession session(const std::string& id, std::int64_t start, std::optional<std::int64_t> end,
                         std::optional<std::string> title, std::vector<std::string> apps = {},
                         std::optional<std::string> summary = std::nullopt) {
    kit::WorkSession s;
    s.id = id;
    s.startedAt = start;
    s.endedAt = end;
    s.title = std::move(title);
    s.apps = std::move(apps);
    s.summary = std::move(summary);
    return s;
}

class TimelineToolTest : public ToolStoreTest {
protected:
    GetTimelineTool tool() { return GetTimelineTool(store, clock); }
};

TEST_F(TimelineToolTest, ListsTheSessionsOfTheLastDayByDefault) {
    EXPECT_EQ(tool().execute("{}", std::nullopt), "No sessions in that range.");
    std::vector<std::string> apps;
    for (int i = 0; i < 12; ++i) apps.push_back("org.example.app" + std::to_string(i));
    store->upsertSession(session("early", kNow - 30 * kHour, kNow - 23 * kHour, "Planning", {}, "Roadmap"));
    store->upsertSession(session("open", kNow - 45 * kMinute, std::nullopt, std::nullopt, apps));

    const auto out = tool().execute("{}", std::nullopt);
    const auto lines = [&] {
        std::vector<std::string> all;
        std::size_t start = 0;
        for (auto end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
            all.push_back(out.substr(start, end - start));
        }
        all.push_back(out.substr(start));
        return all;
    }();
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_TRUE(lines[0].starts_with("- ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" (60 min within range): Planning")) << lines[0];
    EXPECT_EQ(lines[1], "  Roadmap");
    EXPECT_NE(lines[2].find(" (45 min within range; ongoing): untitled ["), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("App9]"), std::string::npos);
    EXPECT_EQ(lines[2].find("app10"), std::string::npos);
    EXPECT_EQ(lines[3], "  ");

    EXPECT_EQ(tool().execute(R"({"hours_back":2})", std::nullopt).find("Planning"), std::string::npos);
    EXPECT_NE(tool().execute(R"({"days_back":2})", std::nullopt).find("(420 min within range): Planning"),
              std::string::npos);
}

TEST_F(TimelineToolTest, LookbacksAndDatesAreChecked) {
    EXPECT_NO_THROW(tool().execute(R"({"hours_back":744})", std::nullopt));
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {R"({"hours_back":745})", "Bad tool input: hours_back must be an integer in 1\u2013744"},
        {R"({"days_back":32})", "Bad tool input: days_back must be an integer in 1\u201331"},
        {R"({"days_back":true})", "Bad tool input: days_back must be an integer in 1\u201331"},
        {R"({"hours_back":2,"days_back":1})", "Bad tool input: Use either hours_back or days_back"},
        {R"({"from_date":"2026-01-01","to_date":"2026-02-15"})",
         "Bad tool input: Use an activity date range of at most 31 calendar days"},
        {R"({"from_date":"2026-02-30","to_date":"2026-03-01"})",
         "Bad tool input: Supply valid from_date and to_date (YYYY-MM-DD, ascending), without a rolling lookback"},
        {"[]", "Bad tool input: expected a JSON object, got: []"},
    };
    for (const auto& c : cases) EXPECT_EQ(testing::toolFailure(tool(), c.input), c.error) << c.input;
}

TEST_F(TimelineToolTest, LongListsStopBeforeTenThousandCharacters) {
    const std::string summary(700, 's');  // trimmed to 180 tokens: 720 characters at most
    for (int i = 0; i < 40; ++i) {
        store->upsertSession(session("s" + std::to_string(i), kNow - (40 - i) * 20 * kMinute,
                                     kNow - (40 - i) * 20 * kMinute + 10 * kMinute, "Session " + std::to_string(i), {},
                                     summary));
    }
    const auto out = tool().execute(R"({"hours_back":24})", std::nullopt);
    const auto last = out.rfind('\n');
    const auto footer = out.substr(last + 1);
    ASSERT_TRUE(footer.starts_with("Showing ")) << footer;
    EXPECT_TRUE(footer.ends_with(
        " of 40 sessions. Narrow the date range for the rest; this excerpt is not a complete activity total."));
    EXPECT_LE(out.substr(0, last).size(), 10'003u);
    const auto shown = std::stoi(footer.substr(8));
    EXPECT_GT(shown, 5);
    EXPECT_NE(out.find("Session " + std::to_string(shown - 1) + "\n"), std::string::npos);
    EXPECT_EQ(out.find("Session " + std::to_string(shown) + "\n"), std::string::npos);
}

// ---- get_screen_time -------------------------------------------------------------

/// 2026-03-30 12:00 in Oslo (CEST), the day after the clocks went forward.
constexpr std::int64_t kAfterDST = 1'774'864'800'000;

class ScreenTimeToolTest : public ToolStoreTest {
protected:
    void SetUp() override {
        ToolStoreTest::SetUp();
        clock->set(Date::fromUnixMillis(kAfterDST));
    }
    /// Screenshots of `app` every 4 minutes over [from, to).
    void use(const std::string& app, std::int64_t from, std::int64_t to, std::optional<std::string> url = std::nullopt) {
        std::vector<kit::Moment> moments;
        for (auto t = from; t < to; t += 4 * kMinute) {
            auto m = moment(app + std::to_string(t), t, app);
            m.url = url;
            moments.push_back(m);
        }
        seed(moments);
    }
    ToolExecutionReceipt run(const std::string& input) { return GetScreenTimeTool(store, clock).report(input); }
    static json::Value spec(const ToolExecutionReceipt& receipt) {
        EXPECT_TRUE(receipt.visualSpecJSON);
        const auto visual = json::parse(receipt.visualSpecJSON.value_or("{}"));
        EXPECT_EQ(visual.value("kind", ""), "screen_time");
        return visual.value("spec", json::Value::object());
    }
};

TEST_F(ScreenTimeToolTest, DefaultRangeIsTheLastSevenOsloDays) {
    // Today began at 00:00 CEST (22:00Z); six calendar days earlier is
    // 2026-03-24 00:00 CET (23:00Z the day before), across the clock change.
    const std::int64_t rangeStart = 1'774'306'800'000;
    use("com.microsoft.vscode", rangeStart - 10 * kMinute, rangeStart + 10 * kMinute);
    const auto receipt = run(R"({"view":"apps"})");
    const auto s = spec(receipt);
    EXPECT_EQ(s.at("range_label"), "Last 7 days");
    // Evidence until 6 minutes into the range, then 5 minutes of cap; a range
    // an hour off either way would give 21 or 0 minutes.
    EXPECT_EQ(s.at("total_label"), "11 min");
    EXPECT_EQ(s.at("mode"), "apps");
    EXPECT_EQ(s.at("peak_index"), 0);
    EXPECT_EQ(receipt.output,
              "The visual shows 11 min of captured active use. Most captured active time: VS Code, 11 min. This is a "
              "conservative activity classification, not a judgment of the person.");
    const auto bar = s.at("bars").at(0);
    EXPECT_EQ(bar.at("detail"), "11 min \u00B7 productive-like");
    EXPECT_EQ(bar.at("category"), "productive");
    EXPECT_EQ(receipt.visualSpecJSON->find(" "), receipt.visualSpecJSON->find(" min"));  // compact
}

TEST_F(ScreenTimeToolTest, TodayInNorwegianAndCappedExplicitDates) {
    use("com.microsoft.vscode", kAfterDST - 2 * kHour, kAfterDST - kHour);
    const auto today = run(R"({"view":"productive_hours","days_back":1,"language":"no"})");
    const auto s = spec(today);
    EXPECT_EQ(s.at("range_label"), "I dag");
    EXPECT_EQ(s.at("title"), "Når du har mest produktiv aktivitet");
    EXPECT_EQ(s.at("bars").size(), 12u);
    EXPECT_EQ(s.at("peak_index"), 5);  // 10:00–11:01 CEST
    EXPECT_EQ(s.at("insight"), "Mest produktiv-lignende aktivitet: 10\u201312.");
    EXPECT_EQ(s.at("footer"), "Basert på 1 t 1 min registrert aktiv bruk. Privat, pauset og ekskludert tid er utelatt.");
    EXPECT_TRUE(today.output.starts_with("Visualet viser 1 t 1 min registrert aktiv bruk. "));

    const auto dated = run(R"({"view":"apps","from_date":"2026-03-29","to_date":"2026-04-02","language":"xx"})");
    EXPECT_EQ(spec(dated).at("range_label"), "2026-03-29 \u2013 2026-04-02");
    EXPECT_EQ(spec(dated).at("title"), "Screen time");

    EXPECT_EQ(testing::toolFailure(GetScreenTimeTool(store, clock), R"({"view":"apps","from_date":"2026-03-31","to_date":"2026-03-31"})"),
              "Bad tool input: Activity dates must start in the past or today");
}

TEST_F(ScreenTimeToolTest, TopEightAppsAndNoPeakForLeisure) {
    const std::int64_t start = kAfterDST - 10 * kHour;
    for (int i = 0; i < 9; ++i) {
        use("org.example.app" + std::to_string(i), start + i * 30 * kMinute, start + i * 30 * kMinute + (20 - i) * kMinute);
    }
    const auto apps = spec(run(R"({"view":"apps"})"));
    EXPECT_EQ(apps.at("bars").size(), 8u);
    EXPECT_EQ(apps.at("total_label"), "2h 45m");  // all nine apps, the ninth's 13 minutes too
    EXPECT_EQ(apps.at("bars").at(0).at("detail"), "21 min \u00B7 unclassified");
    EXPECT_EQ(apps.at("bars").at(7).at("value"), 17);

    const auto hours = spec(run(R"({"view":"productive_hours"})"));
    EXPECT_FALSE(hours.contains("peak_index"));
    EXPECT_EQ(hours.at("insight"), "Not enough clearly productive activity to identify a peak yet.");
}

TEST_F(ScreenTimeToolTest, NoActivityAndBadInput) {
    EXPECT_EQ(run(R"({"view":"apps"})"),
              ToolExecutionReceipt("No captured active app time in this period. Paused, private, and excluded time is "
                                   "unavailable."));
    EXPECT_EQ(run(R"({"view":"apps","language":"no"})").output,
              "Ingen registrert aktiv apptid i denne perioden. Pauset, privat og ekskludert tid er ikke tilgjengelig.");
    const GetScreenTimeTool tool(store, clock);
    for (const char* input : {"{}", R"({"view":"days"})", R"({"view":1})"}) {
        EXPECT_EQ(testing::toolFailure(tool, input), "Bad tool input: view must be apps or productive_hours") << input;
    }
    EXPECT_EQ(testing::toolFailure(tool, R"({"view":"apps","days_back":31})"), "Bad tool input: days_back must be an integer in 1\u201330");
}

TEST(GetScreenTimeTool, Durations) {
    const struct {
        double minutes;
        const char* english;
        const char* norwegian;
    } cases[] = {{45, "45 min", "45 min"},   {125, "2h 5m", "2 t 5 min"}, {120, "2h", "2 t"},
                 {59.6, "1h", "1 t"},        {0.4, "0 min", "0 min"},     {-3, "0 min", "0 min"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetScreenTimeTool::duration(c.minutes, false), c.english) << c.minutes;
        EXPECT_EQ(GetScreenTimeTool::duration(c.minutes, true), c.norwegian) << c.minutes;
    }
}

} // namespace
} // namespace vesk::agent
