#include "Memory/Database/VeskDatabase.h"

#include <sys/stat.h>

#include <array>
#include <set>

namespace vesk::memory {

namespace {

/// Owner-only protection of one path: 0700 for a directory, 0600 for
/// anything else; a missing path is left alone and failures are ignored.
void protect(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    const mode_t mode = S_ISDIR(info.st_mode) ? 0700 : 0600;
    (void)::chmod(path.c_str(), mode);
}

} // namespace

void registerVeskMigrations(DatabaseMigrator& migrator);

std::shared_ptr<DatabasePool> VeskDatabase::open(const std::string& path) {
    return open(path, DatabasePool::Configuration{});
}

std::shared_ptr<DatabasePool> VeskDatabase::open(const std::string& path,
                                                 const DatabasePool::Configuration& configuration) {
    auto pool = DatabasePool::open(path, configuration);
    protectDatabaseFiles(path);
    try {
        migrator().migrate(*pool);
    } catch (...) {
        try {
            pool->close();
        } catch (...) {
            // The migration's error is the one the caller needs.
        }
        throw;
    }
    protectDatabaseFiles(path);
    return pool;
}

std::shared_ptr<DatabaseQueue> VeskDatabase::openInMemory() {
    Database::Options options;
    options.foreignKeys = true;
    auto queue = DatabaseQueue::open(":memory:", options);
    migrator().migrate(*queue);
    return queue;
}

void VeskDatabase::protectDatabaseFiles(const std::string& path) {
    protect(path);
    protect(path + "-wal");
    protect(path + "-shm");
}

DatabaseMigrator VeskDatabase::migrator() {
    DatabaseMigrator migrator;
    registerVeskMigrations(migrator);
    return migrator;
}

void VeskDatabase::ensureEntityDossierColumns(Database& db) {
    const auto names = db.columnNames("entities");
    const std::set<std::string> existing(names.begin(), names.end());
    constexpr std::array<std::pair<const char*, const char*>, 4> kColumns{{
        {"dossier", "TEXT"},
        {"dossier_updated_at", "INTEGER"},
        {"dossier_card_count", "INTEGER NOT NULL DEFAULT 0"},
        {"dossier_source_ids", "TEXT"},
    }};
    for (const auto& [column, type] : kColumns) {
        if (existing.contains(column)) continue;
        db.execute(std::string("ALTER TABLE entities ADD COLUMN ") + column + " " + type);
    }
}

} // namespace vesk::memory
