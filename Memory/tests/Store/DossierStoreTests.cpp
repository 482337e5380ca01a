// Dossier sources, commits and retries over a real database: which cards and
// relations a snapshot holds, commits refused once anything changed, and the
// retry bookkeeping at its boundaries.

#include "Base/Json/JsonError.h"
#include "Memory/Knowledge/DossierMaintenance.h"
#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class DossierStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo"), entity("gone", "Gone")});
        execute("UPDATE entities SET deleted_at = 1 WHERE id = 'gone'");
    }

    /// A card linked to e1.
    void linked(Card c) {
        seed<Card>({c});
        execute("INSERT INTO card_entities (card_id, entity_id) VALUES (?, 'e1')", {c.id});
    }
    static Card at(const std::string& id, std::int64_t occurredAt, double importance = 0.5, bool pinned = false) {
        Card c = card(id, occurredAt);
        c.importance = importance;
        c.pinned = pinned;
        return c;
    }
    static std::vector<std::string> ids(const std::vector<Card>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c.id);
        return out;
    }
    DossierSourceSnapshot snapshot(int limit = 24) { return *store->dossierSourceSnapshot("e1", limit, 1000); }
    std::optional<std::string> meta() { return store->entity("e1")->meta; }
};

TEST_F(DossierStoreTest, SnapshotChoosesImportantThenRecentCards) {
    linked(at("old-pinned", 1, 0.2, true));
    linked(at("important", 2, 0.9));
    for (int i = 3; i <= 6; ++i) linked(at("r" + std::to_string(i), i));
    Card summary = at("summary", 50, 1, true);
    summary.type = CardType::dailySummary;
    linked(summary);
    linked(at("flagged", 60, 1));
    execute("INSERT INTO profile_facts (id, category, fact, source_card, needs_rederivation) VALUES "
            "('f', 'goal', 'x', 'flagged', 1)");
    linked(at("expired", 61, 1));
    execute("INSERT INTO profile_facts (id, category, fact, source_card, valid_to) VALUES "
            "('g', 'goal', 'x', 'expired', 1000)");

    struct Case {
        int limit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {3, {"old-pinned", "r6", "r5"}},
        {1, {"r6"}},
        {-5, {}},
        {100, {"old-pinned", "important", "r6", "r5", "r4", "r3"}},
    };
    for (const auto& c : cases) {
        const auto s = snapshot(c.limit);
        EXPECT_EQ(ids(s.cards), c.expected) << c.limit;
        EXPECT_EQ(s.cardLimit, std::clamp(c.limit, 0, 48));
    }
}

TEST_F(DossierStoreTest, SnapshotRelationsEdgesAndPolicy) {
    linked(at("c1", 10));
    seed<Card>({at("elsewhere", 10)});
    seed<Edge>({Edge{"a", "e1", "works_at", "e2", std::nullopt, std::nullopt, 1, 0.5, "c1"},
                Edge{"b", "e2", "Knows Via", "e1", std::nullopt, std::nullopt, 1, 0.9, "elsewhere"},
                Edge{"c", "e1", "part_of", "gone", std::nullopt, std::nullopt, 1, 0.9, "c1"},
                Edge{"d", "e1", "part_of", "e2", std::nullopt, 1000, 1, 0.9, "c1"},
                Edge{"e", "e1", "part_of", "e2", 1001, std::nullopt, 1, 0.9, "c1"}});
    store->setSetting("privacy.cloud_content_policy", R"({"blockedBundleIds":[]})");
    const auto s = snapshot();
    EXPECT_EQ(s.entity, *store->entity("e1"));
    ASSERT_EQ(s.edges.size(), 3u);
    EXPECT_EQ(s.edges[2].id, "c");
    EXPECT_EQ(s.relations, (std::vector<RelatedSubject>{{"works_at", "Bo", true}}));
    ASSERT_EQ(s.relatedEntities.size(), 2u);
    EXPECT_EQ(s.relatedEntities[1].id, "e2");
    EXPECT_EQ(s.contentPolicy, R"({"blockedBundleIds":[]})");
    EXPECT_EQ(s.capturedAt, 1000);
    EXPECT_FALSE(store->dossierSourceSnapshot("gone", 24, 1000));
    EXPECT_FALSE(store->dossierSourceSnapshot("missing", 24, 1000));
}

TEST_F(DossierStoreTest, CommitStoresTheDossierAndClearsRetryKeys) {
    linked(at("c/1", 10));
    linked(at("c2", 11));
    execute(R"(UPDATE entities SET summary = 's', meta = '{"dossierAttemptCount":2,"dossierAttemptAt":1,"dossierRetryAfter":2,"keep":true}' WHERE id = 'e1')");
    const auto s = snapshot();
    EXPECT_FALSE(store->commitDossier(" \n\t", std::nullopt, s, 2000));
    EXPECT_TRUE(store->commitDossier(" Dossier ", R"({"version":"v","n":[1]})", s, 2000));
    const Entity e = *store->entity("e1");
    EXPECT_EQ(e.dossier, " Dossier ");
    EXPECT_EQ(e.summary, std::nullopt);
    EXPECT_EQ(e.dossierUpdatedAt, 2000);
    EXPECT_EQ(e.dossierCardCount, 2);
    EXPECT_EQ(e.dossierSourceIds, R"(["c2","c\/1"])");
    EXPECT_EQ(e.meta, R"({"dossierSynthesis":{"n":[1],"version":"v"},"keep":true})");
    EXPECT_FALSE(store->commitDossier("Again", std::nullopt, s, 2001)) << "the commit changed the entity";

    EXPECT_TRUE(store->commitDossier("Plain", std::nullopt, snapshot(), 2002));
    EXPECT_EQ(meta(), R"({"keep":true})");
}

TEST_F(DossierStoreTest, CommitRefusesChangedSourcesAndBadSynthesis) {
    linked(at("c1", 10));
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"card edited", [&] { execute("UPDATE cards SET body = 'new' WHERE id = 'c1'"); }},
        {"policy changed", [&] { store->setSetting("privacy.cloud_content_policy", "{}"); }},
        {"edge added",
         [&] { seed<Edge>({Edge{"x", "e1", "works_at", "e2", std::nullopt, std::nullopt, 1, 0.9, "c1"}}); }},
        {"related renamed", [&] { execute("UPDATE entities SET name = 'Bob' WHERE id = 'e2'"); }},
        {"entity deleted", [&] { execute("UPDATE entities SET deleted_at = 5 WHERE id = 'e1'"); }},
        {"deferred", [&] { store->deferDossierRetry(snapshot(), 1500); }},
    };
    for (const auto& c : cases) {
        execute("UPDATE entities SET deleted_at = NULL, name = 'Bo' WHERE id = 'e2'");
        const auto s = snapshot();
        c.change();
        EXPECT_FALSE(store->commitDossier("Text", std::nullopt, s, 2000)) << c.name;
        EXPECT_EQ(store->entity("e1")->dossier, std::nullopt) << c.name;
        execute("UPDATE entities SET deleted_at = NULL WHERE id = 'e1'");
    }

    for (const char* bad : {"{broken", "42", "\"text\""}) {
        EXPECT_THROW(store->commitDossier("Text", std::string(bad), snapshot(), 2000), json::JsonError) << bad;
        EXPECT_EQ(store->entity("e1")->dossier, std::nullopt) << bad;
    }
}

TEST_F(DossierStoreTest, DeferralsGrowToADayAndSaturate) {
    const std::int64_t hour = 3'600'000;
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{1, 6 * hour}, {2, 12 * hour}, {3, 24 * hour},
                                                                      {3, 24 * hour}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::int64_t when = 5000 + static_cast<std::int64_t>(i);
        store->deferDossierRetry(snapshot(), when);
        const Entity e = *store->entity("e1");
        EXPECT_EQ(DossierMaintenance::value("dossierAttemptCount", e), expected[i].first);
        EXPECT_EQ(DossierMaintenance::value("dossierAttemptAt", e), when);
        EXPECT_EQ(DossierMaintenance::value("dossierRetryAfter", e), when + expected[i].second);
    }
    const auto stale = snapshot();
    execute("UPDATE entities SET name = 'Anne' WHERE id = 'e1'");
    store->deferDossierRetry(stale, 9000);
    EXPECT_EQ(DossierMaintenance::value("dossierAttemptAt", *store->entity("e1")), 5003);

    execute(R"(UPDATE entities SET meta = '{"dossierAttemptCount":-4}' WHERE id = 'e1')");
    store->deferDossierRetry(snapshot(), std::numeric_limits<std::int64_t>::max() - 5);
    EXPECT_EQ(meta(), R"({"dossierAttemptAt":9223372036854775802,"dossierAttemptCount":1,"dossierRetryAfter":9223372036854775807})");
}

TEST_F(DossierStoreTest, MaintenanceValueReadsNumbersOnly) {
    Entity e = entity("x", "X");
    EXPECT_EQ(DossierMaintenance::value("dossierRetryAfter", e), 0);
    e.meta = R"({"a":2.9,"b":true,"c":"5","d":-3})";
    EXPECT_EQ(DossierMaintenance::value("a", e), 2);
    EXPECT_EQ(DossierMaintenance::value("b", e), 1);
    EXPECT_EQ(DossierMaintenance::value("c", e), 0);
    EXPECT_EQ(DossierMaintenance::value("d", e), -3);
    e.meta = "[1]";
    EXPECT_EQ(DossierMaintenance::value("a", e), 0);
}

} // namespace
} // namespace vesk::memory
