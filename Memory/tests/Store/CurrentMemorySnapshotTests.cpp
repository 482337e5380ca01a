// The live view of current memory over a real database: what a snapshot
// holds, new snapshots after tracked commits, only changed snapshots, and
// the newest state for a slow reader.

#include "Base/Time/ManualClock.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::memory {
namespace {

using namespace kit;

class CurrentMemorySnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = VeskDatabase::open(folder.file("vesk.db"));
        clock = std::make_shared<ManualClock>(Date::fromUnixMillis(1'700'000'000'000));
        store = std::make_unique<SQLiteMemoryStore>(pool, clock);
    }

    void card(const std::string& id, std::int64_t createdAt, const std::string& type = "fact",
              const std::string& source = "distiller") {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                       "VALUES (?, ?, ?, ?, 't', 'b', 0.5, 0, ?)",
                       {id, createdAt, createdAt, type, source});
        });
    }
    static std::vector<std::string> ids(const CurrentMemorySnapshot& snapshot) {
        std::vector<std::string> out;
        for (const auto& c : snapshot.cards) out.push_back(c.id);
        return out;
    }

    testing::TemporaryFolder folder;
    std::shared_ptr<DatabasePool> pool;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteMemoryStore> store;
};

TEST_F(CurrentMemorySnapshotTest, ASnapshotHoldsTheCurrentCardsAndActiveFacts) {
    card("a", 100);
    card("b", 200);
    card("same-time-low", 300);
    card("same-time-high", 300);
    card("unknown-type", 400, "gossip");
    card("unknown-source", 400, "fact", "rumour");
    card("old", 50);
    pool->write([](Database& db) { db.execute("UPDATE cards SET superseded_by = 'b' WHERE id = 'old'"); });
    ProfileFact fact;
    fact.id = "f1";
    fact.fact = "Likes tea";
    fact.weight = 0.5;
    store->upsertProfileFact(fact);

    auto stream = store->currentMemorySnapshots();
    auto first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(ids(*first), (std::vector<std::string>{"same-time-low", "same-time-high", "b", "a"}));
    ASSERT_EQ(first->facts.size(), 1u);
    EXPECT_EQ(first->facts[0].id, "f1");
}

TEST_F(CurrentMemorySnapshotTest, CommitsToTrackedTablesBringTheNewestChangedState) {
    card("a", 100);
    auto stream = store->currentMemorySnapshots();
    EXPECT_EQ(ids(*stream.next()), std::vector<std::string>{"a"});

    // A usage stamp changes the row but nothing a snapshot shows; a moment is
    // outside the tracked tables. Neither may hide the later change.
    pool->write([](Database& db) { db.execute("UPDATE cards SET use_count = use_count + 1"); });
    pool->write([](Database& db) {
        db.execute("INSERT INTO moments (id, seq, ts, kind, device_id) VALUES ('m', 1, 1, 'ax_text', 'd')");
    });
    card("b", 200);
    card("c", 300);
    pool->write([](Database& db) { db.execute("UPDATE cards SET superseded_by = 'c' WHERE id = 'a'"); });

    // A slow reader gets only the newest state.
    EXPECT_EQ(ids(*stream.next()), (std::vector<std::string>{"c", "b"}));
}

TEST_F(CurrentMemorySnapshotTest, EndingTheStreamStopsTheObservation) {
    {
        auto stream = store->currentMemorySnapshots();
        ASSERT_TRUE(stream.next());
    }
    card("a", 100);
    auto stream = store->currentMemorySnapshots();
    EXPECT_EQ(ids(*stream.next()), std::vector<std::string>{"a"});
}

TEST_F(CurrentMemorySnapshotTest, AFailedReadEndsTheStreamWithItsError) {
    card("a", 100);
    auto stream = store->currentMemorySnapshots();
    ASSERT_TRUE(stream.next());
    // A row whose title is not text cannot be decoded.
    pool->write([](Database& db) {
        db.execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source) "
                   "VALUES ('broken', 5, 5, 'fact', X'41', 'b', 0.5, 0, 'distiller')");
    });
    EXPECT_ANY_THROW(stream.next());
    EXPECT_FALSE(stream.next());
}

} // namespace
} // namespace vesk::memory
