// The SQLite layer: connection settings, the pool's single writer and
// concurrent readers, the read barrier, closing, and table-change
// observation.

#include "Memory/SQLite/DatabasePool.h"
#include "Memory/SQLite/DatabaseQueue.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/tests/MemoryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

namespace vesk::memory {
namespace {

using testing::TemporaryFolder;

class DatabasePoolTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabasePool> openPool(DatabasePool::Configuration configuration = {}) {
        auto pool = DatabasePool::open(folder.file("test.db"), configuration);
        pool->write([](Database& db) {
            db.execute("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                       "CREATE TABLE child (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES parent(id) ON DELETE CASCADE);"
                       "CREATE TABLE other (id INTEGER PRIMARY KEY, value TEXT)");
        });
        return pool;
    }

    TemporaryFolder folder;
};

TEST_F(DatabasePoolTest, WriterAndReadersUseWalWithForeignKeysOn) {
    auto pool = openPool();
    EXPECT_EQ(testing::readText(*pool, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(testing::readCount(*pool, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(pool->writeWithoutTransaction([](Database& db) { return db.fetchInt64("PRAGMA foreign_keys"); }), 1);
    EXPECT_EQ(pool->writeWithoutTransaction([](Database& db) { return db.fetchInt64("PRAGMA synchronous"); }), 1)
        << "NORMAL";
    EXPECT_THROW(pool->write([](Database& db) { db.execute("INSERT INTO child VALUES ('c', 'missing')"); }),
                 SQLiteError);
}

TEST_F(DatabasePoolTest, DoubleQuotedStringLiteralsAreRejected) {
    auto pool = openPool();
    // With the legacy behaviour "nope" would silently become the text 'nope'.
    EXPECT_THROW(pool->read([](Database& db) { return db.fetchValue("SELECT \"nope\""); }), SQLiteError);
    EXPECT_THROW(pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES (\"text\")"); }),
                 SQLiteError);
    EXPECT_THROW(pool->write([](Database& db) { db.execute("CREATE INDEX i ON other(\"missing\")"); }),
                 SQLiteError);
}

TEST_F(DatabasePoolTest, ReadersAreReadOnly) {
    auto pool = openPool();
    try {
        pool->read([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('x')"); });
        FAIL() << "a reader wrote";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_READONLY);
    }
}

TEST_F(DatabasePoolTest, FailedWriteRollsBackEverything) {
    auto pool = openPool();
    EXPECT_THROW(pool->write([](Database& db) {
        db.execute("INSERT INTO other (value) VALUES ('a')");
        db.execute("INSERT INTO child VALUES ('c', 'missing')");
    }),
                 SQLiteError);
    EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM other"), 0);
}

TEST_F(DatabasePoolTest, ManyThreadsReadConsistentSnapshotsWhileOneWrites) {
    auto pool = openPool();
    constexpr int kWrites = 200;
    constexpr int kReaders = 8;
    std::atomic<bool> writing{true};
    std::atomic<int> inconsistent{0};
    std::atomic<int> reads{0};
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            // Each write adds two rows in one transaction: a snapshot always
            // holds an even count, and both statements of one read agree.
            while (writing || reads < kReaders) {
                pool->read([&](Database& db) {
                    const auto first = db.fetchInt64("SELECT COUNT(*) FROM other");
                    const auto second = db.fetchInt64("SELECT COUNT(*) FROM other");
                    if (first % 2 != 0 || first != second) ++inconsistent;
                });
                ++reads;
            }
        });
    }
    for (int i = 0; i < kWrites; ++i) {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO other (value) VALUES (?)", {std::to_string(i)});
            db.execute("INSERT INTO other (value) VALUES (?)", {std::to_string(i)});
        });
    }
    writing = false;
    readers.clear();
    EXPECT_EQ(inconsistent, 0);
    EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM other"), 2 * kWrites);
    EXPECT_LE(pool->openReaderCount(), 5);
}

TEST_F(DatabasePoolTest, ReadsDoNotWaitForTheRunningWrite) {
    auto pool = openPool();
    pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('committed')"); });
    std::latch writeStarted(1);
    std::latch readDone(1);
    std::jthread writer([&] {
        pool->write([&](Database& db) {
            db.execute("INSERT INTO other (value) VALUES ('pending')");
            writeStarted.count_down();
            readDone.wait();  // the read below must finish while we hold the writer
        });
    });
    writeStarted.wait();
    EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM other"), 1) << "only committed rows are seen";
    readDone.count_down();
    writer.join();
    EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM other"), 2);
}

TEST_F(DatabasePoolTest, BarrierWriteNeverOverlapsAnyRead) {
    auto pool = openPool();
    std::atomic<int> activeReads{0};
    std::atomic<bool> barrierRunning{false};
    std::atomic<int> overlaps{0};
    std::atomic<bool> done{false};
    std::vector<std::jthread> readers;
    for (int r = 0; r < 6; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                pool->read([&](Database& db) {
                    ++activeReads;
                    if (barrierRunning) ++overlaps;
                    db.fetchInt64("SELECT COUNT(*) FROM other");
                    if (barrierRunning) ++overlaps;
                    --activeReads;
                });
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        pool->barrierWriteWithoutTransaction([&](Database& db) {
            barrierRunning = true;
            if (activeReads != 0) ++overlaps;
            db.execute("INSERT INTO other (value) VALUES ('x')");
            if (activeReads != 0) ++overlaps;
            barrierRunning = false;
        });
    }
    done = true;
    readers.clear();
    EXPECT_EQ(overlaps, 0);
}

TEST_F(DatabasePoolTest, WriteInsideWriteIsRefusedInsteadOfDeadlocking) {
    auto pool = openPool();
    try {
        pool->write([&](Database&) { pool->write([](Database&) {}); });
        FAIL();
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_MISUSE);
    }
    // A read inside a barrier would wait for the barrier forever.
    EXPECT_THROW(pool->barrierWriteWithoutTransaction([&](Database&) { pool->read([](Database&) {}); }),
                 SQLiteError);
    // A read inside a write is fine and sees the committed state.
    pool->write([&](Database& db) {
        db.execute("INSERT INTO other (value) VALUES ('x')");
        EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM other"), 0);
    });
}

TEST_F(DatabasePoolTest, WriteFailsWithBusyWhenAnotherConnectionHoldsTheLock) {
    DatabasePool::Configuration configuration;
    configuration.writerBusyTimeoutSeconds = 0.05;
    auto pool = openPool(configuration);
    auto intruder = Database::open(folder.file("test.db"), {});
    intruder->beginTransaction(Database::TransactionKind::immediate);
    try {
        pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('x')"); });
        FAIL() << "the write did not fail";
    } catch (const SQLiteError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
        EXPECT_EQ(e.code(), "busy");
    }
    intruder->rollback();
    pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('x')"); });
}

TEST_F(DatabasePoolTest, ClosedPoolRefusesEveryAccessAndClosesOnce) {
    auto pool = openPool();
    pool->read([](Database& db) { db.fetchInt64("SELECT 1"); });  // opens a reader
    pool->close();
    for (auto access : {std::function<void()>([&] { pool->read([](Database&) {}); }),
                        std::function<void()>([&] { pool->write([](Database&) {}); }),
                        std::function<void()>([&] { pool->writeWithoutTransaction([](Database&) {}); })}) {
        try {
            access();
            FAIL();
        } catch (const SQLiteError& e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_MISUSE);
        }
    }
    EXPECT_NO_THROW(pool->close());
}

TEST_F(DatabasePoolTest, OpeningAFileThatIsNotADatabaseFails) {
    {
        std::FILE* file = std::fopen(folder.file("junk.db").c_str(), "w");
        std::fputs("this is not a database file, just text that is long enough to look like a header....", file);
        std::fclose(file);
    }
    EXPECT_THROW(DatabasePool::open(folder.file("junk.db"), {}), SQLiteError);
    EXPECT_THROW(DatabasePool::open(folder.file("missing/dir/test.db"), {}), SQLiteError);
}

TEST_F(DatabasePoolTest, ADatabaseFileOrCompanionThatIsASymbolicLinkIsRefused) {
    namespace fs = std::filesystem;
    const fs::path data = folder.path() / "data";
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    for (const std::string linked : {"vesk.db", "vesk.db-journal", "vesk.db-wal", "vesk.db-shm"}) {
        SCOPED_TRACE(linked);
        fs::remove_all(data);
        fs::create_directories(data);
        if (linked != "vesk.db") DatabasePool::open((data / "vesk.db").string(), {})->close();
        fs::remove(data / "vesk.db-wal");
        fs::remove(data / "vesk.db-shm");
        fs::create_symlink(elsewhere / "target", data / linked);
        try {
            DatabasePool::open((data / "vesk.db").string(), {});
            ADD_FAILURE() << "opened through a link";
        } catch (const SQLiteError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_CANTOPEN_SYMLINK);
            EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is created where the link points";
    }

    // A data folder reached through a link is the user's own arrangement.
    fs::remove_all(data);
    fs::create_directories(elsewhere / "real");
    fs::create_directory_symlink(elsewhere / "real", data);
    auto pool = DatabasePool::open((data / "vesk.db").string(), {});
    pool->write([](Database& db) { db.execute("CREATE TABLE t (v TEXT)"); });
    EXPECT_TRUE(fs::exists(elsewhere / "real" / "vesk.db"));
}

// ---------------------------------------------------------------------------
// Observation

TEST_F(DatabasePoolTest, ObserversHearOfCommittedChangesToTheirTablesOnly) {
    auto pool = openPool();
    std::vector<std::set<std::string>> heard;
    auto observation = pool->observe({"Parent", "child"}, [&](const std::set<std::string>& tables) {
        heard.push_back(tables);
    });

    pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('x')"); });
    EXPECT_TRUE(heard.empty()) << "other tables are not observed";

    EXPECT_THROW(pool->write([](Database& db) {
        db.execute("INSERT INTO parent VALUES ('p0')");
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    EXPECT_TRUE(heard.empty()) << "a rolled-back write changed nothing";

    pool->write([](Database& db) {
        db.execute("INSERT INTO parent VALUES ('p1')");
        db.execute("INSERT INTO child VALUES ('c1', 'p1')");
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].contains("parent"));
    EXPECT_TRUE(heard[0].contains("child"));

    // Rows removed by a cascade, and a whole-table delete, are seen too.
    heard.clear();
    pool->write([](Database& db) { db.execute("DELETE FROM parent"); });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].contains("child"));
    EXPECT_EQ(testing::readCount(*pool, "SELECT COUNT(*) FROM child"), 0);

    heard.clear();
    observation.cancel();
    pool->write([](Database& db) { db.execute("INSERT INTO parent VALUES ('p2')"); });
    EXPECT_TRUE(heard.empty()) << "a cancelled observation hears nothing";
}

TEST_F(DatabasePoolTest, DropsOnTheWriterTakeEffect) {
    // The writer's change tracking turns whole-table deletes into row-by-row
    // ones; SQLite asks about a DROP as a delete of the dropped table too,
    // and that question must not skip the drop.
    auto pool = openPool();
    pool->write([](Database& db) {
        db.execute("INSERT INTO other (value) VALUES ('x');"
                   "CREATE VIEW other_values AS SELECT value FROM other;"
                   "CREATE TEMP TABLE scratch (id TEXT);"
                   "CREATE VIRTUAL TABLE words USING fts5(body);"
                   "INSERT INTO words (body) VALUES ('hello');"
                   "CREATE INDEX other_value ON other(value);"
                   "CREATE TRIGGER other_insert AFTER INSERT ON other BEGIN SELECT 1; END");
    });
    pool->write([](Database& db) {
        db.execute("DROP VIEW other_values; DROP TABLE scratch; DROP TABLE words; DROP INDEX other_value;"
                   "DROP TRIGGER other_insert; DROP TABLE other");
    });
    const auto left = pool->write([](Database& db) {
        return db.fetchTexts("SELECT name FROM sqlite_master WHERE name NOT IN ('parent', 'child') "
                             "AND name NOT LIKE 'sqlite_%' UNION ALL SELECT name FROM sqlite_temp_master");
    });
    EXPECT_EQ(left, std::vector<std::string>{});
    // The same names can be created again.
    EXPECT_NO_THROW(pool->write([](Database& db) {
        db.execute("CREATE TEMP TABLE scratch (id TEXT); CREATE TABLE other (id INTEGER PRIMARY KEY)");
    }));

    // A drop answered, a whole-table delete right after it is still made
    // row by row, so observers hear of it.
    std::vector<std::set<std::string>> heard;
    auto observation = pool->observe({"parent"}, [&](const std::set<std::string>& tables) { heard.push_back(tables); });
    pool->write([](Database& db) {
        db.execute("INSERT INTO parent VALUES ('p')");
        db.execute("CREATE TEMP TABLE gone (id TEXT)");
    });
    heard.clear();
    pool->write([](Database& db) { db.execute("DROP TABLE gone; DELETE FROM parent"); });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].contains("parent"));
}

TEST_F(DatabasePoolTest, ObserverMayReadTheDatabaseAndItsErrorsStayWithIt) {
    auto pool = openPool();
    std::int64_t seen = -1;
    auto reading = pool->observe({"other"}, [&](const std::set<std::string>&) {
        seen = testing::readCount(*pool, "SELECT COUNT(*) FROM other");
    });
    auto failing = pool->observe({"other"}, [](const std::set<std::string>&) { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(pool->write([](Database& db) { db.execute("INSERT INTO other (value) VALUES ('x')"); }));
    EXPECT_EQ(seen, 1);
}

TEST(DatabaseQueueTest, InMemoryQueueRunsReadsAndWritesOnOneConnection) {
    auto queue = DatabaseQueue::open(":memory:");
    queue->write([](Database& db) { db.execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('a')"); });
    EXPECT_EQ(testing::readText(*queue, "SELECT v FROM t"), "a");
    int heard = 0;
    auto observation = queue->observe({"t"}, [&](const std::set<std::string>&) { ++heard; });
    queue->write([](Database& db) { db.execute("DELETE FROM t"); });
    EXPECT_EQ(heard, 1);
    EXPECT_THROW(queue->read([&](Database&) { queue->read([](Database&) {}); }), SQLiteError);
    queue->close();
    EXPECT_THROW(queue->read([](Database&) {}), SQLiteError);
}

} // namespace
} // namespace vesk::memory
