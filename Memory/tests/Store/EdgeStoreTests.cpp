// Edges over a real database: validity intervals at their boundaries, the
// source card's currency, reopening on supersession, limits and ordering.

#include "Base/Time/ManualClock.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;
using testing::readCount;
using testing::readText;

class EdgeStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    static Edge edge(const std::string& id, std::optional<std::int64_t> from = std::nullopt,
                     std::optional<std::int64_t> to = std::nullopt, std::optional<std::string> card = std::nullopt,
                     std::int64_t observedAt = 10, double confidence = 0.7) {
        return Edge{id, "kari", "worksAt", "acme", from, to, observedAt, confidence, std::move(card)};
    }

    void card(const std::string& id, const std::string& supersededBy = "") {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source, "
                       "superseded_by) VALUES (?, 1, 1, 'fact', 't', 'b', 0.5, 0, 'distiller', ?)",
                       {id, supersededBy.empty() ? DatabaseValue() : DatabaseValue(supersededBy)});
        });
    }

    static std::vector<std::string> ids(const std::vector<Edge>& edges) {
        std::vector<std::string> out;
        for (const auto& e : edges) out.push_back(e.id);
        return out;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(EdgeStoreTest, ValidityIntervalIncludesItsStartAndExcludesItsEnd) {
    EXPECT_TRUE(store->insertEdge(edge("bounded", 1000, 2000)));
    EXPECT_TRUE(store->insertEdge(edge("open", std::nullopt, std::nullopt, std::nullopt, 5)));
    struct Case {
        std::int64_t at;
        std::vector<std::string> expected;
    };
    for (const auto& c : {Case{999, {"open"}}, Case{1000, {"bounded", "open"}}, Case{1999, {"bounded", "open"}},
                          Case{2000, {"open"}}}) {
        EXPECT_EQ(ids(store->edges(c.at, 10)), c.expected) << c.at;
        EXPECT_EQ(ids(store->edgesTouching("kari", c.at)), c.expected) << c.at;
    }
    EXPECT_EQ(store->edges(std::nullopt, 10).size(), 2u);
    EXPECT_TRUE(store->edges(std::nullopt, -5).empty());
}

TEST_F(EdgeStoreTest, AnEdgeHoldsOnlyWhileItsCardIsCurrent) {
    card("current");
    card("old", "current");
    card("invalidated");
    pool->write([](Database& db) {
        db.execute(R"(UPDATE cards SET meta = '{"_vesk_identity_invalidated":true}' WHERE id = 'invalidated')");
    });
    store->insertEdge(edge("plain"));
    store->insertEdge(edge("fromCurrent", std::nullopt, std::nullopt, "current"));
    store->insertEdge(edge("fromOld", std::nullopt, std::nullopt, "old"));
    store->insertEdge(edge("fromMissing", std::nullopt, std::nullopt, "missing"));
    store->insertEdge(edge("fromInvalidated", std::nullopt, std::nullopt, "invalidated"));

    auto active = ids(store->edges(100, 10));
    std::sort(active.begin(), active.end());
    EXPECT_EQ(active, (std::vector<std::string>{"fromCurrent", "plain"}));
    EXPECT_EQ(store->edges(std::nullopt, 10).size(), 5u);
}

TEST_F(EdgeStoreTest, SupersededCardsEdgeReopensForItsSuccessor) {
    card("c2");
    card("c1", "c2");
    pool->write([](Database& db) {
        db.execute("INSERT INTO edges (id, src, rel, dst, valid_from, valid_to, observed_at, confidence, source_card) "
                   "VALUES ('old', 'kari', 'worksAt', 'acme', 100, 5000, 10, 0.6, 'c1')");
    });

    EXPECT_FALSE(store->insertEdge(edge("new", 4000, std::nullopt, "c2", 5000, 0.9)));
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM edges"), 1);
    auto revived = store->edges(std::nullopt, 10).at(0);
    EXPECT_EQ(revived, (Edge{"old", "kari", "worksAt", "acme", 100, std::nullopt, 5000, 0.9, "c2"}));

    // Observed a millisecond later, it is a new observation.
    pool->write([](Database& db) { db.execute("UPDATE edges SET valid_to = 5000, source_card = 'c1'"); });
    EXPECT_TRUE(store->insertEdge(edge("new", 4000, std::nullopt, "c2", 5001)));
    EXPECT_EQ(readCount(*pool, "SELECT COUNT(*) FROM edges"), 2);
    EXPECT_THROW(store->insertEdge(edge("new")), SQLiteError);
}

TEST_F(EdgeStoreTest, EdgeChangesInvalidateBothEndpointsDossiers) {
    for (const char* id : {"kari", "acme"}) {
        Entity entity;
        entity.id = id;
        entity.name = id;
        entity.dossier = "text";
        store->insertEntity(entity);
    }
    store->insertEdge(edge("e1"));
    EXPECT_EQ(store->entity("kari")->dossier, std::nullopt);
    EXPECT_EQ(store->entity("acme")->dossier, std::nullopt);

    store->endEdge("e1", 700);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM edges WHERE id = 'e1'"), 700);
    const auto revision = readText(*pool, "SELECT meta FROM entities WHERE id = 'kari'");
    store->endEdge("e1", 900);
    store->endEdge("missing", 900);
    EXPECT_EQ(readCount(*pool, "SELECT valid_to FROM edges WHERE id = 'e1'"), 700);
    EXPECT_EQ(readText(*pool, "SELECT meta FROM entities WHERE id = 'kari'"), revision);
}

TEST_F(EdgeStoreTest, TouchingReadsAreCappedAndOrdered) {
    for (int i = 0; i < 70; ++i) store->insertEdge(edge("e" + std::to_string(100 + i)));
    EXPECT_EQ(store->edgesTouching("kari", std::nullopt, 100).size(), 64u);
    EXPECT_TRUE(store->edgesTouching("kari", std::nullopt, 0).empty());
    EXPECT_EQ(store->edgesTouching("acme", std::nullopt).size(), 70u);
    EXPECT_EQ(store->edgesTouching("acme", std::nullopt, 2), (std::vector<Edge>{edge("e100"), edge("e101")}));

    store->insertEdge(edge("best", std::nullopt, std::nullopt, std::nullopt, 10, 0.95));
    EXPECT_EQ(store->edgesTouching("kari", std::nullopt, 1).at(0).id, "best");
    EXPECT_TRUE(store->edgesTouching("nobody", std::nullopt).empty());
}

} // namespace
} // namespace vesk::memory
