// The four read tools over one memory with visible and hidden cards,
// entities, edges, profile facts and sessions, under the empty policy and
// under a policy that blocks one app.

#include "ContextConnector/tests/Router/RouterTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

using testing::kDayMillis;
using testing::kNow;
using testing::kNowMillis;
using testing::provenanceMeta;
constexpr std::int64_t kHourMillis = 3'600'000;

const std::string kNoEntity =
    "No entity by that name in the user's memory. It may be spelled differently \u2014 try search_memory with the "
    "name as query.";
const std::string kNoMatches =
    "No strong matches in the user's memory for this query. Tell the user what you searched for so they can "
    "rephrase.";

class ReadToolsTest : public testing::RouterTest {
protected:
    void SetUp() override {
        RouterTest::SetUp();
        header = pair("Reader", {ConnectorGrant::profile, ConnectorGrant::memory, ConnectorGrant::activity});
        populate();
    }

    void populate() {
        const auto open = provenanceMeta(testing::kOpenApp);
        const auto blocked = provenanceMeta(testing::kBlockedApp);
        sqlite->insertEntity(withAliases(entity("ada", "Ada Lovelace", kit::EntityKind::person, open),
                                         {"Ada", "A. L.", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}));
        sqlite->insertEntity(entity("bob", "Bob Blocked", kit::EntityKind::person, blocked));
        sqlite->insertEntity(entity("cyd", "Cyd Project", kit::EntityKind::project));
        sqlite->insertEntity(entity("vex", "Vex", kit::EntityKind::org, open));

        add(card("open-card", "Ada's tea", "Ada drinks green tea every morning", open, kNowMillis - kDayMillis), {"ada"});
        add(card("blocked-card", "Secret launch", "The launch code is orchid", blocked, kNowMillis - 2 * kDayMillis),
            {"ada"});
        add(card("user-card", "Ada likes", "Ada likes hiking", std::nullopt, kNowMillis - 3 * kDayMillis,
                 kit::CardType::fact, kit::CardSource::userExplicit),
            {"ada"});
        add(card("conflict-card", "Ada coffee", "Ada drinks coffee",
                 R"({"unresolved_claim_conflict":true,"_vesk_cloud_provenance":{"bundle_ids":["com.open.app"],"complete":true,"urls":[]}})",
                 kNowMillis - 36 * kHourMillis),
            {"ada"});
        add(card("distilled-bare", "Ada garden", "Ada plants tulips", std::nullopt, kNowMillis - 4 * kDayMillis));

        add(card("summary-open", "Busy day", "Wrote the router", open, kNowMillis - 2 * kHourMillis,
                 kit::CardType::dailySummary));
        add(card("summary-blocked", "Hidden day", "Planned the launch", blocked, kNowMillis - 3 * kHourMillis,
                 kit::CardType::dailySummary));
        session("s1", kNowMillis - 2 * kHourMillis, "Coding", "Router work");
        session("s2", kNowMillis - 5 * kHourMillis, std::nullopt, "Reviewed notes");
        session("s3", kNowMillis - 6 * kHourMillis, std::nullopt, std::nullopt);

        sqlite->insertEdge(withConfidence(edge("e1", "ada", "works_with", "vex", "open-card"), 0.9));
        sqlite->insertEdge(withConfidence(edge("e2", "ada", "knows", "bob", "open-card"), 0.8));
        sqlite->insertEdge(withConfidence(edge("e3", "cyd", "involves", "ada", std::nullopt), 0.7));
        sqlite->insertEdge(withConfidence(edge("e4", "ada", "mentions", "vex", "blocked-card"), 0.6));

        fact("f1", kit::ProfileCategory::identity, "Name is Ada", "open-card", false, 0.9);
        fact("f2", kit::ProfileCategory::goal, "Launch on Friday", "blocked-card", false, 0.8);
        fact("f3", kit::ProfileCategory::preference, "Prefers tea", std::nullopt, true, 0.7);
        fact("f4", kit::ProfileCategory::projectActive, "Vesk", std::nullopt, false, 0.6);
    }

    static kit::Entity withAliases(kit::Entity e, std::vector<std::string> aliases) {
        e.aliases = std::move(aliases);
        return e;
    }
    static kit::Edge withConfidence(kit::Edge e, double confidence) {
        e.confidence = confidence;
        return e;
    }
    void session(const std::string& id, std::int64_t startedAt, std::optional<std::string> title,
                 std::optional<std::string> summary) {
        kit::WorkSession s;
        s.id = id;
        s.startedAt = startedAt;
        s.endedAt = startedAt + kHourMillis;
        s.title = std::move(title);
        s.summary = std::move(summary);
        sqlite->upsertSession(s);
    }
    void fact(const std::string& id, kit::ProfileCategory category, const std::string& text,
              std::optional<std::string> source, bool userEdited, double weight) {
        kit::ProfileFact f;
        f.id = id;
        f.category = category;
        f.fact = text;
        f.sourceCard = std::move(source);
        f.userEdited = userEdited;
        f.weight = weight;
        f.validFrom = kNowMillis - 10 * kDayMillis;
        sqlite->upsertProfileFact(f);
    }

    /// Dossiers are written by their own machinery; the test sets the columns.
    void setDossier(const std::string& id, const std::string& text, const std::string& sourceIds) {
        sqlite->writer()->write([&](memory::Database& db) {
            db.execute("UPDATE entities SET dossier = ?, dossier_source_ids = ? WHERE id = ?", {text, sourceIds, id});
        });
    }

    std::string answer(const std::string& tool, const std::string& input = "{}") {
        const auto result = call(header, tool, input, kNow.addingTimeInterval(++calls));
        EXPECT_FALSE(result.isError) << result.text;
        return result.text;
    }

    std::string header;
    int calls = 0;
};

TEST_F(ReadToolsTest, ProfileShowsOnlyVisibleFacts) {
    EXPECT_EQ(answer("get_profile"),
              "Tavren profile for the user (auto-maintained, current as of 2025-06-15):\n"
              "- [identity] Name is Ada\n"
              "- [goal] Launch on Friday\n"
              "- [preference] Prefers tea\n"
              "- [project_active] Vesk");
    blockApp();
    EXPECT_EQ(answer("get_profile"),
              "Tavren profile for the user (auto-maintained, current as of 2025-06-15):\n"
              "- [identity] Name is Ada\n"
              "- [preference] Prefers tea");
    setPolicy(kit::CloudContentPolicy({"com.open.app"}, {}));
    EXPECT_EQ(answer("get_profile"),
              "Tavren profile for the user (auto-maintained, current as of 2025-06-15):\n"
              "- [goal] Launch on Friday\n"
              "- [preference] Prefers tea");
    setPolicy(kit::CloudContentPolicy({"com.open.app", "com.secret.app"}, {}));
    sqlite->upsertProfileFact([] {
        kit::ProfileFact f;
        f.id = "f3";
        f.category = kit::ProfileCategory::preference;
        f.fact = "Prefers tea";
        f.weight = 0.7;
        return f;
    }());
    EXPECT_EQ(answer("get_profile"),
              "Tavren profile for the user (auto-maintained, current as of 2025-06-15):\n"
              "No profile facts are available yet.");
}

TEST_F(ReadToolsTest, SearchShowsVisibleCardsWithTheirDisplayBody) {
    EXPECT_EQ(answer("search_memory", R"({"query":"orchid"})"),
              "[fact|2025-06-13] Secret launch\nThe launch code is orchid");
    const std::string coffee = answer("search_memory", R"({"query":"coffee"})");
    EXPECT_TRUE(coffee.starts_with("[fact|2025-06-14] Ada coffee\n[Unresolved observation; does not replace the "
                                   "saved user statement] Ada drinks coffee"))
        << coffee;

    blockApp();
    // Hidden cards read exactly as no match.
    EXPECT_EQ(answer("search_memory", R"({"query":"orchid"})"), kNoMatches);
    const std::string ada = answer("search_memory", R"({"query":"Ada"})");
    EXPECT_NE(ada.find("Ada's tea"), std::string::npos);
    EXPECT_NE(ada.find("Ada likes hiking"), std::string::npos);
    EXPECT_EQ(ada.find("tulips"), std::string::npos);  // distilled, no provenance
    EXPECT_EQ(ada.find("orchid"), std::string::npos);  // blocked app
    EXPECT_EQ(answer("search_memory", R"({"query":"Ada","max_results":1})").find("\n\n"), std::string::npos);
    // Two days back reaches the tea and coffee cards, not the older ones.
    const std::string recent = answer("search_memory", R"({"query":"Ada","days_back":2})");
    EXPECT_NE(recent.find("Ada's tea"), std::string::npos);
    EXPECT_EQ(recent.find("hiking"), std::string::npos);
}

TEST_F(ReadToolsTest, PersonOrProjectUnderABlockingPolicy) {
    blockApp();
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"  ada  "})"),
              "# Ada Lovelace\n"
              "Kind: person\n"
              "Aliases: Ada, A. L., a1, a2, a3, a4, a5, a6\n"
              "\n"
              "Relationships\n"
              "- works_with \u2192 Vex\n"
              "\n"
              "Recent memories\n"
              "- 2025-06-14 \u00b7 Ada's tea: Ada drinks green tea every morning\n"
              "- 2025-06-14 \u00b7 Ada coffee: [Unresolved observation; does not replace the saved user statement] "
              "Ada drinks coffee\n"
              "- 2025-06-12 \u00b7 Ada likes: Ada likes hiking");
    // Hidden and missing entities give the same text.
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Bob Blocked"})"), kNoEntity);
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Cyd Project"})"), kNoEntity);
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Nobody"})"), kNoEntity);
}

TEST_F(ReadToolsTest, PersonOrProjectUnderTheEmptyPolicyWithItsDossier) {
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Ada Lovelace"})"),
              "# Ada Lovelace\n"
              "Kind: person\n"
              "Aliases: Ada, A. L., a1, a2, a3, a4, a5, a6\n"
              "\n"
              "Relationships\n"
              "- works_with \u2192 Vex\n"
              "- knows \u2192 Bob Blocked\n"
              "- involves \u2190 Cyd Project\n"
              "- mentions \u2192 Vex\n"
              "\n"
              "Recent memories\n"
              "- 2025-06-14 \u00b7 Ada's tea: Ada drinks green tea every morning\n"
              "- 2025-06-14 \u00b7 Ada coffee: [Unresolved observation; does not replace the saved user statement] "
              "Ada drinks coffee\n"
              "- 2025-06-13 \u00b7 Secret launch: The launch code is orchid\n"
              "- 2025-06-12 \u00b7 Ada likes: Ada likes hiking");

    auto eve = entity("eve", "Eve", kit::EntityKind::person);
    sqlite->insertEntity(eve);
    sqlite->insertEdge(edge("e5", "eve", "knows", "vex", std::nullopt));
    setDossier("eve", "  Eve is a mathematician.\n", R"(["open-card","user-card","open-card"])");
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Eve"})"),
              "# Eve\nKind: person\n\nEve is a mathematician.\n\nRelationships\n- knows \u2192 Vex");

    // A superseded source withholds the dossier; the rest still shows.
    sqlite->supersedeCards({"user-card"}, "open-card");
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Eve"})"),
              "# Eve\nKind: person\n\nRelationships\n- knows \u2192 Vex");
    // Source identifiers that are not a list of strings count as none.
    eve.id = "eve2";
    eve.name = "Eve Two";
    sqlite->insertEntity(eve);
    setDossier("eve2", "Eve is a mathematician.", R"(["open-card",7])");
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Eve Two"})"), "# Eve Two\nKind: person");
}

TEST_F(ReadToolsTest, PersonOrProjectLooksAgainWhenTheEntityChangesWhileRead) {
    int changes = 0;
    int allowedChanges = 1;
    int edits = 0;
    store->beforeEntityRead = [&](const std::string& id) {
        if (id != "ada" || changes >= allowedChanges) return;
        ++changes;
        auto ada = *sqlite->entity("ada");
        ada.salience = 0.05 * ++edits;
        sqlite->updateEntity(ada);
    };
    EXPECT_TRUE(answer("get_person_or_project", R"({"name":"Ada"})").starts_with("# Ada Lovelace\n"));
    EXPECT_EQ(changes, 1);

    changes = 0;
    allowedChanges = 2;
    EXPECT_EQ(answer("get_person_or_project", R"({"name":"Ada"})"),
              "This memory changed while it was being read. Try the lookup again.");
    EXPECT_EQ(changes, 2);
}

TEST_F(ReadToolsTest, RecentActivityMergesSummariesAndSessions) {
    EXPECT_EQ(answer("get_recent_activity"),
              "## 2025-06-15 \u00b7 Busy day\nWrote the router\n\n"
              "## 2025-06-15T13:06:40Z \u00b7 Coding\nRouter work\n\n"
              "## 2025-06-15 \u00b7 Hidden day\nPlanned the launch\n\n"
              "## 2025-06-15T10:06:40Z \u00b7 Work session\nReviewed notes");
    blockApp();
    EXPECT_EQ(answer("get_recent_activity", R"({"days_back":14})"), "## 2025-06-15 \u00b7 Busy day\nWrote the router");
    setPolicy(kit::CloudContentPolicy({"com.open.app", "com.secret.app"}, {}));
    EXPECT_EQ(answer("get_recent_activity"), "No recent activity summaries are available for this period.");
}

TEST_F(ReadToolsTest, StoreFailuresAnswerWithTheInternalErrorText) {
    store->beforeEntityRead = [](const std::string&) { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(call(header, "get_person_or_project", R"({"name":"Ada"})"),
              (ConnectorCallResult{std::string(ConnectorMessages::internalError), true}));
    const auto row = auditRows().back();
    EXPECT_EQ(row.event, "connector_access");
    EXPECT_FALSE(detailOf(row).contains("query_preview"));
}

} // namespace
} // namespace vesk::connector
