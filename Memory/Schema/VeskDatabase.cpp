#include "Memory/Schema/VeskDatabase.h"

#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <array>
#include <set>

namespace vesk::memory {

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
    kit::PrivateFiles::protect(path);
    kit::PrivateFiles::protect(path + "-wal");
    kit::PrivateFiles::protect(path + "-shm");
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
