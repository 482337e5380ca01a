#include "TaskRuntime/Background/BackgroundReasoningStore.h"

#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/General/GeneralTaskStoreError.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"
#include "TaskRuntime/tests/TaskRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <limits>
#include <memory>
#include <thread>

namespace vesk::tasks {
namespace {

using namespace testing;

class BackgroundReasoningStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder_.path() / "general-work" / "tasks.sqlite"; }
    std::string url() const { return fileURLOfPath(file()); }
    BackgroundReasoningStore open() const { return BackgroundReasoningStore(url()); }

    /// The job's copy as a writer prepares it from revision `from`.
    static BackgroundReasoningJob nextRevision(BackgroundReasoningJob job, std::uint64_t from, std::string notes) {
        job.revision = from + 1;
        job.workNotes = std::move(notes);
        return job;
    }

    static void expectStale(const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "the write succeeded";
        } catch (const GeneralTaskStoreError& error) {
            EXPECT_EQ(error.errorCase(), GeneralTaskStoreErrorCase::staleRevision);
        }
    }

    TemporaryFolder folder_;
};

TEST_F(BackgroundReasoningStoreTest, StoresTheWholeJobUnderItsUpperCaseID) {
    const auto store = open();
    EXPECT_FALSE(store.get(kJobID));
    EXPECT_TRUE(store.list().empty());

    const auto job = fullJob();
    store.create(job);
    EXPECT_EQ(store.get(kJobID), job);
    EXPECT_EQ(store.list(), std::vector<BackgroundReasoningJob>{job});

    const auto raw = rawConnection(file());
    const auto row = raw->fetchOne("SELECT id, created_at, revision, typeof(payload) AS kind, payload "
                                   "FROM background_reasoning_jobs",
                                   {}, [](const memory::Row& r) {
                                       return std::tuple(r.text("id"), r.real("created_at"),
                                                         r.int64("revision"), r.text("kind"));
                                   });
    ASSERT_TRUE(row);
    EXPECT_EQ(std::get<0>(*row), "0A1B2C3D-0000-4000-8000-0000000000AA");
    EXPECT_EQ(std::get<1>(*row), 700000000 + Date::kReferenceDateUnixSeconds) << "created_at counts from 1970";
    EXPECT_EQ(std::get<2>(*row), 4);
    EXPECT_EQ(std::get<3>(*row), "blob");
}

TEST_F(BackgroundReasoningStoreTest, ConnectionOverwritesDeletedContent) {
    const auto store = open();
    EXPECT_EQ(store.base().queue().read([](memory::Database& db) { return db.fetchInt64("PRAGMA secure_delete"); }),
              1);
}

TEST_F(BackgroundReasoningStoreTest, SavesOnlyTheNextRevisionOfTheStoredOne) {
    const auto store = open();
    const auto job = newJob();
    store.create(job);
    store.save(nextRevision(job, 1, "first"), 1);
    expectStale([&] { store.save(nextRevision(job, 1, "second"), 1); });
    EXPECT_EQ(store.get(kJobID)->workNotes, "first");
    EXPECT_EQ(store.get(kJobID)->revision, 2u);
    EXPECT_EQ(store.get(kJobID)->createdAt, job.createdAt);

    expectStale([&] { store.save(nextRevision(job, 1, "missing"), 1); });
    auto unknown = newJob();
    unknown.id = UUID::random();
    expectStale([&] { store.save(nextRevision(unknown, 1, "unknown"), 1); });
    EXPECT_EQ(store.list().size(), 1u);
}

TEST_F(BackgroundReasoningStoreTest, ARevisionThatIsNotTheNextIsRefusedBeforeTheDatabase) {
    const auto store = open();
    store.create(newJob());
    store.base().queue().close();  // any SQL would now fail with SQLite's misuse error
    auto skipped = newJob();
    skipped.revision = 3;
    expectStale([&] { store.save(skipped, 1); });
    skipped.revision = 0;  // the successor of the largest revision does not exist
    expectStale([&] { store.save(skipped, std::numeric_limits<std::uint64_t>::max()); });
}

TEST_F(BackgroundReasoningStoreTest, RemovesOnlyTheStoredRevision) {
    const auto store = open();
    store.create(newJob());
    store.save(nextRevision(newJob(), 1, "n"), 1);
    expectStale([&] { store.remove(kJobID, 1); });
    EXPECT_TRUE(store.get(kJobID));
    store.remove(kJobID, 2);
    EXPECT_FALSE(store.get(kJobID));
    expectStale([&] { store.remove(kJobID, 2); });
}

TEST_F(BackgroundReasoningStoreTest, ListsNewestFirstAndRefusesACorruptPayloadAsAWhole) {
    const auto store = open();
    auto older = newJob(Date::fromReferenceSeconds(100));
    older.id = UUID::random();
    auto newer = newJob(Date::fromReferenceSeconds(200));
    newer.id = UUID::random();
    store.create(older);
    store.create(newer);
    EXPECT_EQ(store.list(), (std::vector<BackgroundReasoningJob>{newer, older}));

    try {
        store.create(older);
        ADD_FAILURE() << "created twice";
    } catch (const memory::SQLiteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
    }

    const UUID broken = UUID::random();
    const auto raw = rawConnection(file());
    raw->execute("INSERT INTO background_reasoning_jobs(id, created_at, revision, payload) VALUES (?, 0, 1, ?)",
                 {broken.uuidString(), payloadBlob(R"({"id":"0A1B2C3D-0000-4000-8000-0000000000AA"})")});
    EXPECT_THROW(store.list(), json::JsonError);
    EXPECT_THROW(store.get(broken), json::JsonError);
    EXPECT_EQ(store.get(newer.id), newer);
    EXPECT_EQ(store.get(older.id), older);
}

TEST_F(BackgroundReasoningStoreTest, ConcurrentWritersOfOneRevisionHaveExactlyOneWinner) {
    constexpr int kWriters = 6;
    constexpr int kRounds = 5;
    std::vector<std::unique_ptr<BackgroundReasoningStore>> stores;
    for (int i = 0; i < kWriters; ++i) stores.push_back(std::make_unique<BackgroundReasoningStore>(url()));
    stores.front()->create(newJob());

    for (int round = 1; round <= kRounds; ++round) {
        std::latch readAll(kWriters);
        std::atomic<int> winners = 0;
        std::atomic<int> stale = 0;
        std::vector<std::string> notes(kWriters);
        {
            std::vector<std::jthread> writers;
            for (int w = 0; w < kWriters; ++w) {
                writers.emplace_back([&, w] {
                    const auto job = stores[w]->get(kJobID).value();
                    notes[w] = "round " + std::to_string(round) + " writer " + std::to_string(w);
                    readAll.arrive_and_wait();  // every writer holds the same revision
                    try {
                        stores[w]->save(nextRevision(job, job.revision, notes[w]), job.revision);
                        ++winners;
                    } catch (const GeneralTaskStoreError& error) {
                        if (error.errorCase() == GeneralTaskStoreErrorCase::staleRevision) ++stale;
                    }
                });
            }
        }
        EXPECT_EQ(winners.load(), 1) << "round " << round;
        EXPECT_EQ(stale.load(), kWriters - 1) << "round " << round;
        const auto stored = stores.front()->get(kJobID).value();
        EXPECT_EQ(stored.revision, static_cast<std::uint64_t>(round + 1));
        EXPECT_NE(std::find(notes.begin(), notes.end(), *stored.workNotes), notes.end());
    }
}

} // namespace
} // namespace vesk::tasks
