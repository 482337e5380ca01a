// Reflection roll-ups and the withdrawal of what was derived from cards and
// profile facts: dependent roll-ups (transitively), facts, confirmations,
// snapshots, edges, the day-summary checkpoint and dossiers.

#include "Memory/tests/CardTestSupport.h"

namespace vesk::memory {
namespace {

using namespace kit;
using testing::StoreTest;

class RollupStoreTest : public StoreTest {
protected:
    static Card reflection(const std::string& id, const std::string& month) {
        Card c = card(id, 5000, "Month", "Summary");
        c.type = CardType::reflection;
        c.meta = R"({"rollup_month":")" + month + R"(","z":1})";
        return c;
    }
    static Card rollupOf(const std::string& id, CardType type, const std::string& sources,
                         const std::string& extra = "") {
        Card c = card(id);
        c.type = type;
        c.meta = R"({"rollup_source_ids":)" + sources + extra + "}";
        return c;
    }
    void fact(const std::string& id, const std::string& sourceCard, bool ended = false) {
        execute("INSERT INTO profile_facts (id, category, fact, source_card, valid_to) VALUES (?, 'goal', 'x', ?, ?)",
                {id, sourceCard, ended ? DatabaseValue(std::int64_t{1}) : DatabaseValue()});
    }
    void invalidate(const std::vector<std::string>& ids, bool deleting) {
        pool->write([&](Database& db) { SQLiteMemoryStore::invalidateCardDerivations(ids, 777, deleting, db); });
    }
};

TEST_F(RollupStoreTest, InsertRollupRecordsSortedLineageAndUnionOfLinks) {
    seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo")});
    store->insertCard(card("b"), {"m1", "m2"}, {"e1"});
    store->insertCard(card("a"), {"m2"}, {"e1", "e2"});
    const auto sources = store->cards({"b", "a"});

    EXPECT_TRUE(store->insertRollup(reflection("r1", "2025-03"), sources));
    EXPECT_EQ(store->card("r1")->meta, R"({"rollup_month":"2025-03","rollup_source_ids":["a","b"],"z":1})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_moments WHERE card_id = 'r1'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM card_entities WHERE card_id = 'r1'"), 2);

    EXPECT_FALSE(store->insertRollup(reflection("r2", "2025-03"), sources));
    Card deleted = *store->card("r1");
    deleted.deletedAt = 1;
    store->updateCard(deleted);
    EXPECT_TRUE(store->insertRollup(reflection("r3", "2025-03"), store->cards({"a"})));
}

TEST_F(RollupStoreTest, InsertRollupRefusesBadInputWithoutWriting) {
    seed<Card>({card("a"), rollupOf("d", CardType::dailySummary, R"(["a"])")});
    const Card a = *store->card("a");
    Card stale = a;
    stale.importance = 0.9;
    Card superseded = a;
    superseded.supersededBy = "x";
    Card notReflection = reflection("r", "2025-04");
    notReflection.type = CardType::fact;
    Card noMonth = reflection("r", "2025-04");
    noMonth.meta = R"({"rollup_month":4})";
    struct Case {
        const char* name;
        Card rollup;
        std::vector<Card> sources;
    };
    const std::vector<Case> cases{
        {"stale source", reflection("r", "2025-04"), {stale}},
        {"superseded source", reflection("r", "2025-04"), {superseded}},
        {"roll-up source", reflection("r", "2025-04"), {*store->card("d")}},
        {"missing source", reflection("r", "2025-04"), {card("ghost")}},
        {"no sources", reflection("r", "2025-04"), {}},
        {"not a reflection", notReflection, {a}},
        {"month not a string", noMonth, {a}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(store->insertRollup(c.rollup, c.sources)) << c.name;
    }
    EXPECT_EQ(store->card("r"), std::nullopt);
}

TEST_F(RollupStoreTest, RevisingASourceRemovesRollupsTransitivelyAndFlagsItsOwnFacts) {
    seed<Entity>({entity("e1", "Ann"), entity("e2", "Bo")});
    seed<Card>({card("A"), rollupOf("D", CardType::dailySummary, R"(["A"])", R"(,"day":"2025-01-02")"),
                rollupOf("R", CardType::reflection, R"(["A"])"), rollupOf("RR", CardType::reflection, R"(["D","RR"])"),
                rollupOf("self", CardType::reflection, R"(["self"])")});
    fact("fa", "A");
    fact("fd", "D");
    execute("INSERT INTO profile_confirmations (id, fact_id, proposed_fact, created_at) VALUES ('p', 'fd', 'y', 1)");
    execute("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES ('s', 1, 'x')");
    execute("INSERT INTO edges (id, src, rel, dst, observed_at, confidence, source_card) VALUES "
            "('ga', 'e1', 'knows', 'e2', 1, 1, 'A'), ('gr', 'e1', 'knows', 'e2', 1, 1, 'R')");
    execute("INSERT INTO settings (key, value, updated_at) VALUES ('daily_summary.last_day', '2025-01-02', 1)");

    pool->read([](Database& db) {
        auto found = SQLiteMemoryStore::dependentRollupIDs({"A"}, db);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"D", "R", "RR"}));
        EXPECT_TRUE(SQLiteMemoryStore::dependentRollupIDs({"self"}, db).empty());
        return 0;
    });

    invalidate({"A"}, false);
    for (const char* id : {"D", "R", "RR"}) EXPECT_EQ(store->card(id), std::nullopt) << id;
    EXPECT_TRUE(store->card("A"));
    EXPECT_EQ(count("SELECT needs_rederivation FROM profile_facts WHERE id = 'fa'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts WHERE id = 'fd'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_confirmations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_snapshots"), 0);
    EXPECT_EQ(text("SELECT valid_to FROM edges WHERE id = 'ga'"), "777");
    EXPECT_EQ(count("SELECT COUNT(*) FROM edges WHERE id = 'gr'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 0);
    EXPECT_TRUE(text("SELECT json_extract(meta, '$.dossierSourceRevision') FROM entities WHERE id = 'e2'"));
}

TEST_F(RollupStoreTest, RemovingCardsTouchesSnapshotsOnlyWhenFactsExisted) {
    seed<Card>({card("nofacts"), card("withfact")});
    execute("INSERT INTO profile_snapshots (id, created_at, rendered) VALUES ('s', 1, 'x')");
    invalidate({"nofacts"}, true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_snapshots"), 1);
    fact("expired", "withfact", true);
    invalidate({"withfact"}, true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_snapshots"), 0);
}

TEST_F(RollupStoreTest, ProfileInvalidationRemovesRollupsOfTheFactsCardsButNotTheCards) {
    seed<Entity>({entity("e1", "Ann")});
    store->insertCard(card("A"), {}, {"e1"});
    seed<Card>({rollupOf("R", CardType::reflection, R"(["A"])")});
    fact("f1", "A");
    fact("f2", "A");
    pool->write([](Database& db) { SQLiteMemoryStore::invalidateProfileDerivations({"f1", "f1"}, db); });
    EXPECT_TRUE(store->card("A"));
    EXPECT_EQ(store->card("R"), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_facts WHERE needs_rederivation = 1"), 2);
}

TEST_F(RollupStoreTest, DossierInvalidationClearsDossierAndRenewsRevision) {
    Entity ann = entity("e1", "Ann");
    ann.summary = "s";
    ann.dossier = "d";
    ann.dossierUpdatedAt = 5;
    ann.dossierCardCount = 4;
    ann.dossierSourceIds = "[\"c\"]";
    ann.meta = R"({"dossierAttemptAt":1,"dossierAttemptCount":2,"dossierSourceRevision":"r0",)"
               R"("dossierSynthesis":{"v":1},"other":true})";
    Entity unreadable = entity("e2", "Bo");
    unreadable.meta = "not json";
    seed<Entity>({ann, unreadable});
    pool->write([](Database& db) { SQLiteMemoryStore::invalidateDossiers({"e1", "e2", "e1", "none"}, db); });
    auto stored = pool->read([](Database& db) { return fetchRecord<Entity>(db, "e1"); });
    EXPECT_EQ(stored->summary, std::nullopt);
    EXPECT_EQ(stored->dossier, std::nullopt);
    EXPECT_EQ(stored->dossierUpdatedAt, std::nullopt);
    EXPECT_EQ(stored->dossierCardCount, 0);
    EXPECT_EQ(stored->dossierSourceIds, std::nullopt);
    const auto revision = text("SELECT json_extract(meta, '$.dossierSourceRevision') FROM entities WHERE id = 'e1'");
    ASSERT_TRUE(revision);
    EXPECT_NE(*revision, "r0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM json_each((SELECT meta FROM entities WHERE id = 'e1'))"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM json_each((SELECT meta FROM entities WHERE id = 'e2'))"), 1);
}

} // namespace
} // namespace vesk::memory
