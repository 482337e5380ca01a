#pragma once

#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseMigrator.h"
#include "Memory/SQLite/DatabasePool.h"
#include "Memory/SQLite/DatabaseQueue.h"

#include <memory>
#include <string>

namespace vesk::memory {

/// Opens the one memory database, keeps its files owner-only and brings its
/// schema up to date with the 18 named migrations. Holds no state.
struct VeskDatabase {
    VeskDatabase() = delete;

    /// The memory database's file name in the data directory.
    static constexpr const char* kFileName = "vesk.db";

    /// Opens (creating when missing) the database at `path` (the
    /// configuration's `databaseURL()`) as a pool with
    /// foreign keys on and a writer busy time-out of 3 seconds, protects its
    /// files, runs the migrations and protects the files again. Throws the
    /// first error of opening, journal set-up or migration; after a failed
    /// migration the pool is closed and the file stays, already protected,
    /// for the next open to resume from the failed migration.
    static std::shared_ptr<DatabasePool> open(const std::string& path);

    /// As `open`, with the pool configured by the caller (tests shorten the
    /// busy time-outs).
    static std::shared_ptr<DatabasePool> open(const std::string& path, const DatabasePool::Configuration& configuration);

    /// A single-connection database in memory only, foreign keys on, no busy
    /// time-out, with the 18 migrations applied.
    static std::shared_ptr<DatabaseQueue> openInMemory();

    /// Makes the main file and its "-wal" and "-shm" companions owner-only
    /// (0600; 0700 for a directory). Missing paths are skipped; failures are
    /// ignored.
    static void protectDatabaseFiles(const std::string& path);

    /// A fresh runner with the 18 migrations, in their stored order.
    static DatabaseMigrator migrator();

    /// Adds whichever of the four entity dossier columns are missing
    /// (migrations "v12_entity_dossiers" and "v14_repair_entity_dossier_columns").
    static void ensureEntityDossierColumns(Database& db);
};

} // namespace vesk::memory
