// The clean-up run: lease, weekly rule, busy predicate, backup copy and the
// summary line.

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Export/FileError.h"
#include "Memory/Schema/VeskDatabase.h"
#include "Memory/tests/Cleanup/CleanupTestSupport.h"
#include "Platform/Log/Logger.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <latch>
#include <thread>

namespace vesk::memory::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using vesk::testing::modeOf;
using vesk::testing::namesIn;
using vesk::testing::writeFile;

constexpr std::int64_t kWeek = 604'800'000;

class CleanupServiceTest : public CleanupTest {
protected:
    std::optional<std::string> leaseOwner() {
        return text("SELECT value FROM settings WHERE key = 'memory.cleanup.lease'");
    }
    std::optional<std::string> marker() {
        return text("SELECT value FROM settings WHERE key = ?", {std::string(MemoryCleanupService::lastWeeklyRunKey)});
    }
    void setLease(std::int64_t expiry) {
        execute("INSERT OR REPLACE INTO settings VALUES ('memory.cleanup.lease', 'OTHER', ?)", {expiry});
    }
};

TEST_F(CleanupServiceTest, LeaseExpiringNowBlocksTheRunAndOneExpiredAMillisecondAgoIsTakenOver) {
    auto cleanup = service();
    setLease(kNow);
    EXPECT_EQ(cleanup.runIfNeeded(), std::nullopt);
    EXPECT_EQ(leaseOwner(), "OTHER");
    EXPECT_FALSE(fs::exists(backupFolder()));
    EXPECT_EQ(cleanup.cleanup(true, clock->now()), MemoryCleanupService::Report());

    setLease(kNow - 1);
    EXPECT_TRUE(cleanup.runIfNeeded().has_value());
    EXPECT_EQ(leaseOwner(), std::nullopt);
}

TEST_F(CleanupServiceTest, WeeklyRuleDecidesFromTheMarker) {
    struct Case {
        std::optional<std::string> marker;
        bool full;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {std::to_string(kNow - kWeek), true},
        {std::to_string(kNow - kWeek + 1), false},
        {" " + std::to_string(kNow), true},  // not a decimal integer: no marker
        {"+" + std::to_string(kNow), false},
        {"99999999999999999999", true},  // out of range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker.value_or("(none)"));
        execute("DELETE FROM settings WHERE key = ?", {std::string(MemoryCleanupService::lastWeeklyRunKey)});
        if (c.marker) {
            execute("INSERT INTO settings VALUES (?, ?, 1)", {std::string(MemoryCleanupService::lastWeeklyRunKey), *c.marker});
        }
        ASSERT_TRUE(service().runIfNeeded().has_value());
        EXPECT_EQ(marker(), c.full ? std::optional(std::to_string(kNow)) : c.marker);
    }
}

TEST_F(CleanupServiceTest, BusyOnEntryWritesNothing) {
    platform::LogCapture log;
    busy = [] { return true; };
    EXPECT_EQ(service().runIfNeeded(), std::nullopt);
    EXPECT_EQ(leaseOwner(), std::nullopt);
    EXPECT_FALSE(fs::exists(backupFolder()));
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(CleanupServiceTest, BusyRightAfterTheBackupFailsTheRunAndReleasesTheLease) {
    int calls = 0;
    busy = [&] { return ++calls > 1; };
    EXPECT_THROW(service().runIfNeeded(), CancellationError);
    EXPECT_TRUE(fs::exists(backupFolder() + "/recovery.sqlite"));
    EXPECT_EQ(leaseOwner(), std::nullopt);
    EXPECT_EQ(marker(), std::nullopt);
}

TEST_F(CleanupServiceTest, CancelledTaskFailsWithTheCancellationErrorBeforeTakingTheLease) {
    CancellationSource source;
    source.cancel();
    CancellationBinding binding(source.token());
    EXPECT_THROW(service().runIfNeeded(), CancellationError);
    EXPECT_EQ(leaseOwner(), std::nullopt);
    EXPECT_FALSE(fs::exists(backupFolder()));
}

TEST_F(CleanupServiceTest, ConcurrentSecondCallWhileARunIsInProgressReturnsNothing) {
    std::latch entered(1), secondDone(1);
    int calls = 0;
    busy = [&] {
        // The first run's question after its backup waits for the second call.
        if (++calls == 2) {
            entered.count_down();
            secondDone.wait();
        }
        return false;
    };
    auto cleanup = service();
    std::optional<MemoryCleanupService::Report> first;
    std::thread runner([&] { first = cleanup.runIfNeeded(); });
    entered.wait();
    const auto lease = leaseOwner();
    EXPECT_EQ(cleanup.runIfNeeded(), std::nullopt);
    EXPECT_EQ(leaseOwner(), lease);
    secondDone.count_down();
    runner.join();
    EXPECT_TRUE(first.has_value());
}

TEST_F(CleanupServiceTest, SuccessfulRunLogsOneLineAndRecordsTheBackup) {
    markWeeklyRunDone();
    addCard({.id = "new"});
    addCard({.id = "old", .supersededBy = "new"});
    addEntity("e1");
    addEdge("dangling", "e1", "missing");
    platform::LogCapture log;
    const auto report = service().runIfNeeded();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->deletedCards, 1);
    EXPECT_EQ(report->removedOrphans, 1);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].category, "core");
    EXPECT_EQ(log.records()[0].level, platform::LogLevel::info);
    EXPECT_EQ(log.records()[0].message, "memory cleanup: deleted=1/0 merged=0/0 orphans=1 reclaimed_bytes=0");

    const std::string copy = backupFolder() + "/recovery.sqlite";
    EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'memory.cleanup.initial_backup'"), copy);
    EXPECT_EQ(count("SELECT updated_at FROM settings WHERE key = 'memory.cleanup.initial_backup'"), kNow);
    EXPECT_EQ(leaseOwner(), std::nullopt);
    EXPECT_EQ(modeOf(backupFolder()), 0700u);
    EXPECT_EQ(modeOf(copy), 0600u);
    // The copy is the database before the run, complete in one file.
    auto recovered = Database::open(copy, {});
    EXPECT_EQ(recovered->fetchInt64("SELECT count(*) FROM cards"), 2);
    EXPECT_EQ(recovered->fetchTexts("PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

TEST_F(CleanupServiceTest, BackupReplacesTheCopyAndTidiesLeftoversOnly) {
    service().runIfNeeded();
    const std::string dir = backupFolder();
    const std::string uuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    for (const auto& name : {uuid + ".sqlite", uuid + ".sqlite-journal", std::string("recovery.sqlite-wal"),
                             std::string("notes.txt"), uuid + ".sqlite.bak"}) {
        writeFile(dir + "/" + name, "x");
    }
    fs::create_directory(dir + "/" + uuid + ".sqlite-shm");  // a folder stays
    clock->advance(std::chrono::seconds(60));
    service().runIfNeeded();
    EXPECT_THAT(namesIn(dir), UnorderedElementsAre("recovery.sqlite", "notes.txt", uuid + ".sqlite.bak",
                                                   uuid + ".sqlite-shm"));
    EXPECT_EQ(count("SELECT updated_at FROM settings WHERE key = 'memory.cleanup.initial_backup'"),
              clock->now().unixMillis());
}

TEST_F(CleanupServiceTest, BackupFolderThatIsASymbolicLinkIsRefused) {
    TemporaryFolder elsewhere;
    fs::create_directory_symlink(elsewhere.path(), backupFolder());
    try {
        service().runIfNeeded();
        FAIL() << "expected a file error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorCase(), FileErrorCase::fileWriteInvalidFileName);
    }
    EXPECT_TRUE(namesIn(elsewhere.path()).empty());
    EXPECT_EQ(leaseOwner(), std::nullopt);
}

TEST_F(CleanupServiceTest, DatabaseWithoutAFileRunsWithoutBackup) {
    auto memory = VeskDatabase::openInMemory();
    MemoryCleanupService cleanup(memory, {}, [this] { return clock->now(); }, [] { return false; });
    const auto report = cleanup.runIfNeeded();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reclaimedBytes, 0);
    EXPECT_EQ(readCount(*memory, "SELECT count(*) FROM settings WHERE key = 'memory.cleanup.initial_backup'"), 0);
}

TEST_F(CleanupServiceTest, CleanupWithFullDoesTheRowWorkButNoMarkerOrLogLine) {
    addEntity("lonely");
    platform::LogCapture log;
    const auto report = service().cleanup(true, clock->now());
    EXPECT_EQ(report.removedOrphans, 1);
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(CleanupServiceTest, RangeDeletionDiscardsTheBackupCopy) {
    addCard({.id = "c1", .createdAt = kNow - kDay});
    service().runIfNeeded();
    const std::string copy = backupFolder() + "/recovery.sqlite";
    ASSERT_TRUE(fs::exists(copy));
    store->deleteRange(ClosedRange{kNow - 2 * kDay, kNow});
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'memory.cleanup.initial_backup'"), std::nullopt);
    // The next clean-up makes it again.
    clock->advance(std::chrono::seconds(60));
    service().runIfNeeded();
    EXPECT_TRUE(fs::exists(copy));
}

/// The pool, with a hook run after a chosen read access has finished.
class HookedWriter final : public DatabaseWriter {
public:
    HookedWriter(std::shared_ptr<DatabaseWriter> inner, int hookedRead, std::function<void()> hook)
        : inner_(std::move(inner)), hookedRead_(hookedRead), hook_(std::move(hook)) {}
    DatabaseObservation observe(std::vector<std::string> tables, ObserverRegistry::Callback onChange) override {
        return inner_->observe(std::move(tables), std::move(onChange));
    }
    void close() override { inner_->close(); }
    const std::string& path() const override { return inner_->path(); }

protected:
    void access(AccessKind kind, const std::function<void(Database&)>& body) override {
        switch (kind) {
        case AccessKind::read: inner_->read(body); break;
        case AccessKind::write: inner_->write(body); break;
        default: inner_->writeWithoutTransaction(body); break;
        }
        if (kind == AccessKind::read && ++reads_ == hookedRead_) hook_();
    }

private:
    std::shared_ptr<DatabaseWriter> inner_;
    int hookedRead_;
    std::function<void()> hook_;
    int reads_ = 0;
};

TEST_F(CleanupServiceTest, ACopyTakenBeforeARangeDeletionIsNeverPutInPlace) {
    addCard({.id = "c1", .createdAt = kNow - kDay});
    // Read 1 finds the database file, read 2 is the copy's snapshot; the
    // deletion commits between the copy and its rename.
    auto writer = std::make_shared<HookedWriter>(pool, 2, [this] { store->deleteRange(ClosedRange{0, kNow}); });
    MemoryCleanupService cleanup(writer, {}, [this] { return clock->now(); }, [] { return false; });
    EXPECT_THROW(cleanup.runIfNeeded(), CancellationError);
    EXPECT_EQ(count("SELECT count(*) FROM cards"), 0);
    EXPECT_THAT(namesIn(backupFolder()), ::testing::IsEmpty());
    EXPECT_EQ(leaseOwner(), std::nullopt);
}

} // namespace
} // namespace vesk::memory::testing
