// The clean-up's backup copy beside the database file, and its row pass with
// the orphan rules.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUID.h"
#include "Base/System/System.h"
#include "Memory/Cleanup/MemoryCleanupService.h"
#include "Memory/Export/FileError.h"
#include "Memory/SQLite/SQLiteError.h"
#include "Memory/Store/CleanupBackupKeys.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace vesk::memory {

namespace {

constexpr int kBackupPagesPerStep = 128;
constexpr std::string_view kCopyExtension = ".sqlite";
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

constexpr std::string_view kOrphanRules[] = {
    "DELETE FROM edges WHERE id IN (SELECT id FROM edges WHERE (source_card IS NOT NULL AND source_card NOT IN "
    "(SELECT id FROM cards)) OR src NOT IN (SELECT id FROM entities) OR dst NOT IN (SELECT id FROM entities) "
    "LIMIT ?)",
    "DELETE FROM task_title_claims WHERE title_key IN (SELECT title_key FROM task_title_claims WHERE card_id NOT "
    "IN (SELECT id FROM cards) LIMIT ?)",
    "DELETE FROM derived_card_identities WHERE identity IN (SELECT identity FROM derived_card_identities WHERE "
    "card_id NOT IN (SELECT id FROM cards) LIMIT ?)",
    "DELETE FROM profile_confirmations WHERE id IN (SELECT id FROM profile_confirmations WHERE fact_id NOT IN "
    "(SELECT id FROM profile_facts) LIMIT ?)",
};

constexpr std::string_view kOrphanEntities =
    "DELETE FROM entities WHERE id IN (\n"
    "    SELECT id FROM entities\n"
    "    WHERE id NOT IN (SELECT entity_id FROM card_entities)\n"
    "      AND id NOT IN (SELECT entity_id FROM observed_entity_sources)\n"
    "      AND id NOT IN (SELECT src FROM edges UNION SELECT dst FROM edges)\n"
    "    LIMIT ?)";

bool isSymbolicLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void removeQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

/// The temporary copy: removed with its companions when the step ends,
/// whatever happened; closes the copy first when it is still open.
struct TemporaryCopy {
    std::string path;
    std::unique_ptr<Database> db;

    ~TemporaryCopy() {
        if (db) {
            try {
                db->close();
            } catch (...) {
            }
        }
        removeQuietly(path);
        for (auto companion : kCompanions) removeQuietly(path + std::string(companion));
    }
};

void createExclusively(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(FileErrorCase::fileWriteUnknown, path);
    ::fchmod(fd, 0600);
    ::close(fd);
}

/// Copies `source` into `destination` with the online backup, a number of
/// pages at a time, checking for cancellation after every step.
void backUpStepwise(Database& source, Database& destination) {
    sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (backup == nullptr) {
        throw SQLiteError(sqlite3_extended_errcode(destination.handle()), sqlite3_errmsg(destination.handle()));
    }
    int result = SQLITE_OK;
    while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED) {
        result = sqlite3_backup_step(backup, kBackupPagesPerStep);
        if (isTaskCancelled()) {
            sqlite3_backup_finish(backup);
            throw CancellationError();
        }
    }
    const int finished = sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) throw SQLiteError(result, sqlite3_errstr(result));
    if (finished != SQLITE_OK) throw SQLiteError(finished, sqlite3_errmsg(destination.handle()));
}

std::optional<std::string> textAnswer(Database& db, std::string_view sql) {
    auto value = db.fetchValue(sql);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
}

/// The discard stamp a deletion leaves when it removes the copy.
std::optional<std::string> discardStamp(Database& db) {
    auto value = db.fetchOne("SELECT value FROM settings WHERE key = ?", {CleanupBackupKeys::kBackupDiscardedSetting},
                             [](const Row& row) { return row.optionalTextAt(0); });
    return value ? *value : std::nullopt;
}

bool isUUIDText(std::string_view text) { return text.size() == 36 && UUID::fromString(text).has_value(); }

} // namespace

std::optional<std::string> MemoryCleanupService::mainDatabaseFile(Database& db) {
    std::optional<std::string> file;
    bool found = false;
    db.forEachRow("PRAGMA database_list", {}, [&](const Row& row) {
        const auto name = row.optionalText("name");
        if (found || !name || *name != "main") return;
        found = true;
        file = row.optionalText("file");
    });
    return file;
}

void MemoryCleanupService::prepareBackup(Date now) {
    checkCancellation();
    const auto path = writer_->read([](Database& db) { return mainDatabaseFile(db); });
    if (!path || path->empty()) return;

    const std::string folder = SQLiteMemoryStore::cleanupBackupFolder(*path);
    if (isSymbolicLink(folder)) throw FileError(FileErrorCase::fileWriteInvalidFileName, folder);
    kit::PrivateFiles::createDirectory(folder);
    const std::string final = folder + "/" + std::string(CleanupBackupKeys::kRecoveryFileName);

    TemporaryCopy temp{folder + "/" + UUID::random().uuidString() + std::string(kCopyExtension), nullptr};
    createExclusively(temp.path);
    temp.db = Database::open(temp.path, Database::Options{});

    // One read of the live database: the copy is the state when it began.
    const auto stampAtCopy = writer_->read([&](Database& live) {
        auto stamp = discardStamp(live);
        backUpStepwise(live, *temp.db);
        return stamp;
    });
    if (textAnswer(*temp.db, "PRAGMA journal_mode = DELETE") != "delete") {
        throw FileError(FileErrorCase::fileWriteUnknown, temp.path);
    }
    if (textAnswer(*temp.db, "PRAGMA quick_check") != "ok") {
        throw FileError(FileErrorCase::fileReadCorruptFile, temp.path);
    }
    temp.db->close();
    temp.db.reset();
    for (auto companion : kCompanions) {
        const std::string file = temp.path + std::string(companion);
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw SystemError(SystemErrorCase::unlink, errno, file);
    }
    checkCancellation();

    // The rename and its settings row go in one write, after checking that no
    // deletion has discarded the backup since the copy's snapshot: a copy
    // holding deleted data is never put in place.
    const std::int64_t nowMillis = now.unixMillis();
    writer_->write([&](Database& db) {
        if (discardStamp(db) != stampAtCopy) throw CancellationError();
        if (::rename(temp.path.c_str(), final.c_str()) != 0) {
            const int error = errno;
            throw SystemError(SystemErrorCase::rename, error > 0 && error < 4096 ? error : EIO, final);
        }
        db.execute("INSERT OR REPLACE INTO settings VALUES (?, ?, ?)",
                   {CleanupBackupKeys::kInitialBackupSetting, final, nowMillis});
    });
    tidyBackupFolder(folder);
}

void MemoryCleanupService::tidyBackupFolder(const std::string& folder) const {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) throw SystemError(SystemErrorCase::open, errno, folder);
    std::vector<std::string> doomed;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) throw SystemError(SystemErrorCase::read, errno, folder);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == CleanupBackupKeys::kRecoveryFileName) continue;
        const std::size_t dot = name.find(kCopyExtension);
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        if (!isUUIDText(stem) && stem != "recovery") continue;
        const std::string copy = stem + std::string(kCopyExtension);
        if (name != copy && name != copy + "-wal" && name != copy + "-shm" && name != copy + "-journal") continue;
        struct stat status {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &status) != 0) throw SystemError(SystemErrorCase::open, errno, path);
        if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) doomed.push_back(path);
    }
    for (const auto& path : doomed) system::unlink(path);
}

MemoryCleanupService::Report MemoryCleanupService::cleanupRows(bool full, Date now) {
    checkpoint();
    Report report;
    deleteCards(full, false, now, report);
    if (full) {
        mergeCards(now, report);
        mergeFacts(now, report);
    }
    deleteCards(full, true, now, report);
    capFacts(now, report);
    removeOrphans(full, report);
    return report;
}

void MemoryCleanupService::removeOrphans(bool full, Report& report) {
    std::vector<std::string_view> rules(std::begin(kOrphanRules), std::end(kOrphanRules));
    if (full) rules.push_back(kOrphanEntities);
    const std::int64_t limit = batchSize();
    for (auto rule : rules) {
        while (true) {
            checkpoint();
            const std::int64_t removed = writer_->write([&](Database& db) {
                db.execute(rule, {limit});
                return db.changes();
            });
            report.removedOrphans += static_cast<long>(removed);
            if (removed == 0) break;
        }
    }
}

} // namespace vesk::memory
