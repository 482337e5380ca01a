#pragma once

#include "Memory/SQLite/Database.h"
#include "Memory/SQLite/DatabaseWriter.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// Named schema migrations, applied once each and in the order registered.
///
/// A run is one barrier write on the writer, outside any transaction: it
/// waits for running reads and holds new ones back until it is done. It
/// creates the bookkeeping table when missing, reads the applied names (names
/// it does not know are ignored) and applies every migration not yet
/// recorded, each with foreign-key enforcement off and in its own
/// transaction: the migration's statements and code, then a check of the
/// whole database for foreign-key violations (any fails the migration with a
/// foreign-key constraint error), then the bookkeeping row, then the commit.
/// Enforcement is switched back on afterwards, also after a failure. A
/// failing migration is rolled back whole and stops the run with its error;
/// the migrations before it stay applied and recorded.
class DatabaseMigrator {
public:
    /// The bookkeeping table: one row per applied migration.
    static constexpr std::string_view kBookkeepingTable = "vesk_migrations";

    using Migration = std::function<void(Database&)>;

    /// Adds a migration at the end of the list.
    void registerMigration(std::string name, Migration migration);

    /// The registered names, in order.
    std::vector<std::string> names() const;

    /// Applies the pending migrations through `writer`.
    void migrate(DatabaseWriter& writer) const;

    /// Applies the pending migrations up to and including `lastName` (an
    /// unknown name applies none): a database left at an earlier schema.
    void migrate(DatabaseWriter& writer, std::string_view lastName) const;

    /// Applies the pending migrations on a connection outside any
    /// transaction (the body of `migrate`).
    void migrate(Database& db) const;

    /// The names recorded in the bookkeeping table of `db` that belong to
    /// this migrator (empty when the table does not exist).
    std::set<std::string> appliedMigrations(Database& db) const;

private:
    void migrate(Database& db, std::size_t count) const;

    struct Entry {
        std::string name;
        Migration migration;
    };
    std::vector<Entry> migrations_;
};

} // namespace vesk::memory
