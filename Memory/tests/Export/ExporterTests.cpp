// The Markdown and JSON views over a fixture store.

#include "Memory/Export/Exporter.h"

#include "Base/Json/Reader.h"
#include "Memory/tests/CardTestSupport.h"

#include <gmock/gmock.h>

#include <sstream>

namespace vesk::memory::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using vesk::testing::modeOf;
using vesk::testing::namesIn;
using vesk::testing::readFile;

constexpr std::int64_t kNov10 = 1'699'617'600'000;      // 2023-11-10T12:00Z
constexpr std::int64_t kDec5 = 1'701'777'600'000;       // 2023-12-05T12:00Z
constexpr std::int64_t kAutumnNoon = 1'698'577'200'000; // 2023-10-29T11:00Z, a 25-hour day in Oslo
constexpr std::int64_t kSpringMorning = 1'711'872'000'000; // 2024-03-31T08:00Z, a 23-hour day in Oslo
constexpr std::int64_t kExportTime = 1'717'200'000'000;    // 2024-06-01T00:00Z
constexpr std::int64_t kMinute = 60'000;

class ExporterTest : public StoreTest {
protected:
    kit::Card summary(const std::string& id, std::int64_t at, std::string body) {
        auto c = card(id, at, "Day summary", std::move(body));
        c.type = kit::CardType::dailySummary;
        return c;
    }
    void addSession(const std::string& id, std::int64_t start, std::optional<std::string> title,
                    std::vector<std::string> apps = {}) {
        auto s = workSession(id, start, start + 10 * kMinute, std::move(title));
        s.apps = std::move(apps);
        store->upsertSession(s);
    }
    void addEdge(const std::string& id, const std::string& src, const std::string& rel, const std::string& dst,
                 double confidence) {
        kit::Edge e;
        e.id = id;
        e.src = src;
        e.rel = rel;
        e.dst = dst;
        e.observedAt = 1;
        e.confidence = confidence;
        seed<kit::Edge>({e});
    }
    Exporter exporter() { return Exporter(std::shared_ptr<const MemoryStore>(store.get(), [](auto*) {}), "Europe/Oslo"); }
    fs::path root() const { return folder.path() / "markdown"; }
    std::string file(const fs::path& relative) { return readFile(root() / relative); }
};

TEST_F(ExporterTest, AnEmptyStoreGivesTheFolderAlone) {
    const auto report = exporter().exportMarkdown(root(), Date::fromUnixMillis(kExportTime));
    EXPECT_EQ(report, (Exporter::ExportReport{0, 0, 0, root()}));
    EXPECT_TRUE(namesIn(root()).empty());
    EXPECT_EQ(modeOf(root()), 0700u);
}

TEST_F(ExporterTest, FilesAreFiledByMonthAndDayWithSuffixesOnClashes) {
    store->insertCard(card("c1", kNov10, "Plan"), {}, {});
    store->insertCard(card("c2", kDec5, "plan!"), {}, {});
    store->insertCard(card("c3", kNov10, "???"), {}, {});
    store->insertCard(card("c4", kNov10, "Day summary"), {}, {});
    store->insertCard(card("later", kExportTime + 1, "Later"), {}, {});
    store->insertCard(summary("d1", kAutumnNoon, "First"), {}, {});
    store->insertCard(summary("d2", kAutumnNoon + kMinute, "Second"), {}, {});
    store->insertCard(summary("d3", kSpringMorning, "Spring"), {}, {});

    const auto report = exporter().exportMarkdown(root(), Date::fromUnixMillis(kExportTime));
    EXPECT_EQ(report.cardFiles, 4);
    EXPECT_EQ(report.dayFiles, 3);
    EXPECT_EQ(report.entityFiles, 0);
    EXPECT_THAT(namesIn(root()), UnorderedElementsAre("cards", "days"));
    EXPECT_THAT(namesIn(root() / "cards"), UnorderedElementsAre("2023-11", "2023-12"));
    EXPECT_THAT(namesIn(root() / "cards" / "2023-11"),
                UnorderedElementsAre("plan-c1.md", "untitled.md", "day-summary-c4.md"));
    EXPECT_THAT(namesIn(root() / "cards" / "2023-12"), ElementsAre("plan-c2.md"));
    EXPECT_THAT(namesIn(root() / "days"), UnorderedElementsAre("2023-10-29-d1.md", "2023-10-29-d2.md", "2024-03-31.md"));
    EXPECT_EQ(modeOf(root() / "days" / "2024-03-31.md"), 0600u);
    EXPECT_EQ(modeOf(root() / "cards" / "2023-12"), 0700u);
}

TEST_F(ExporterTest, DayFilesListTheSessionsOfTheCalendarDayAcrossClockChanges) {
    store->insertCard(summary("d1", kAutumnNoon, "Autumn body"), {}, {});
    store->insertCard(summary("d3", kSpringMorning, "Spring body"), {}, {});
    addSession("apps", kAutumnNoon, std::nullopt,
               {"org.example.one", "org.example.two", "org.example.three", "org.example.four", "org.example.five"});
    addSession("blank", kAutumnNoon + 60 * kMinute, std::nullopt);
    addSession("late", 1'698'618'600'000, "Late");       // 23:30 in Oslo, the 25th hour
    addSession("next-day", 1'698'622'200'000, "Next");   // 00:30 the day after
    addSession("spring", 1'711'879'200'000, "Spring");   // 12:00 in Oslo
    addSession("april", 1'711'924'200'000, "April");     // 00:30 on 1 April, past the 23-hour day

    exporter().exportMarkdown(root(), Date::fromUnixMillis(kExportTime));
    EXPECT_EQ(file("days/2023-10-29.md"),
              "# Day summary\n\nAutumn body\n\n## Sessions\n- One, Two, Three\n- Late");
    EXPECT_EQ(file("days/2024-03-31.md"), "# Day summary\n\nSpring body\n\n## Sessions\n- Spring");
}

TEST_F(ExporterTest, CardFileLinksTheFirstOccurrenceOfLongEnoughNames) {
    auto c = card("c1", kNov10, "Plan", "Ana met Kari Nordmann in Oslo, oslo and Oslo");
    c.importance = 0.5;
    const std::string text = Exporter::cardMarkdown(c, {"Ana", "Oslo", "Kari Nordmann", "Nordmann"});
    EXPECT_EQ(text,
              "---\ntype: fact\noccurred: 2023-11-10\nimportance: 0.50\npinned: false\nsource: distiller\n---\n\n"
              "# Plan\n\nAna met [[Kari [[Nordmann]]]] in [[Oslo]], oslo and Oslo");
    c.pinned = true;
    c.importance = 0.125;
    c.source = kit::CardSource::userExplicit;
    c.type = kit::CardType::questionOpen;
    EXPECT_THAT(Exporter::cardMarkdown(c, {}),
                ::testing::StartsWith("---\ntype: question_open\noccurred: 2023-11-10\nimportance: 0.12\n"
                                      "pinned: true\nsource: user_explicit\n---"));
}

TEST_F(ExporterTest, EntityFilesShowRelationsAndRecentCards) {
    seed<kit::Entity>({entity("e1", "Ana", {"A.", "Anna"}), entity("e2", "Bo"), entity("e3", "Cy"), entity("e4", "Lone"), entity("e5", "ANA")});
    addEdge("x1", "e1", "works_with", "e2", 0.9);
    addEdge("x2", "e3", "knows", "e1", 0.8);
    addEdge("x3", "e1", "mentors", "e1", 0.7);
    addEdge("x4", "e1", "knows", "e9", 0.6);
    store->insertCard(card("c1", kNov10, "Lunch with Ana"), {}, {"e1"});
    // Set after the link, which withdraws the entity's dossier and summary.
    execute("UPDATE entities SET summary = 'Colleague' WHERE id = 'e1'");

    const auto report = exporter().exportMarkdown(root(), Date::fromUnixMillis(kExportTime));
    EXPECT_EQ(report.entityFiles, 5);
    EXPECT_THAT(namesIn(root() / "entities"),
                UnorderedElementsAre("ana-e1.md", "ana-e5.md", "bo.md", "cy.md", "lone.md"));
    EXPECT_EQ(file("entities/ana-e1.md"),
              "---\nkind: person\naliases: [A., Anna]\n---\n\n# Ana\n\nColleague\n\n## Relations\n"
              "- → works_with [[Bo]]\n- ← knows [[Cy]]\n- → mentors [[Ana]]\n\n## Recent memory\n"
              "- [fact] Lunch with Ana");
    EXPECT_EQ(file("entities/lone.md"), "---\nkind: person\naliases: []\n---\n\n# Lone");
    EXPECT_EQ(file("entities/bo.md"), "---\nkind: person\naliases: []\n---\n\n# Bo\n\n## Relations\n- ← works_with [[Ana]]");
}

TEST_F(ExporterTest, JSONViewHoldsTheDumpAndEveryMoment) {
    store->insertCard(card("c1", kNov10, "Plan"), {}, {});
    store->insertCard(card("later", kExportTime + 1, "Later"), {}, {});
    seed<kit::Entity>({entity("e1", "Ana")});
    addSession("s1", kNov10, "Work");
    store->insertMoments({moment("m1", kNov10), moment("m2", kExportTime + 5, 2)});

    const fs::path json = folder.path() / "json";
    exporter().exportJSON(json, Date::fromUnixMillis(kExportTime));
    const std::string text = readFile(json / "memory.json");
    const json::Value dump = json::parse(text);
    EXPECT_EQ(dump.at("formatVersion"), 1);
    EXPECT_EQ(dump.at("exportedAt"), "2024-06-01T00:00:00Z");
    ASSERT_EQ(dump.at("cards").size(), 1u);
    EXPECT_EQ(dump.at("cards")[0].at("id"), "c1");
    EXPECT_EQ(dump.at("entities").size(), 1u);
    EXPECT_EQ(dump.at("sessions").size(), 1u);
    EXPECT_TRUE(dump.at("profileFacts").empty());
    EXPECT_EQ(text.rfind("{\n  \"cards\" : [", 0), 0u);
    EXPECT_EQ(modeOf(json / "memory.json"), 0600u);

    std::istringstream lines(readFile(json / "moments.jsonl"));
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);) ids.push_back(json::parse(line).at("id"));
    EXPECT_THAT(ids, ElementsAre("m1", "m2"));
}

} // namespace
} // namespace vesk::memory::testing
