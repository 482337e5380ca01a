#include "Memory/SQLite/DatabaseMigrator.h"

#include "Memory/SQLite/SQLiteError.h"

#include <sqlite3.h>

namespace vesk::memory {

void DatabaseMigrator::registerMigration(std::string name, Migration migration) {
    migrations_.push_back({std::move(name), std::move(migration)});
}

std::vector<std::string> DatabaseMigrator::names() const {
    std::vector<std::string> out;
    out.reserve(migrations_.size());
    for (const auto& entry : migrations_) out.push_back(entry.name);
    return out;
}

void DatabaseMigrator::migrate(DatabaseWriter& writer) const {
    writer.barrierWriteWithoutTransaction([&](Database& db) { migrate(db); });
}

void DatabaseMigrator::migrate(DatabaseWriter& writer, std::string_view lastName) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < migrations_.size(); ++i) {
        if (migrations_[i].name == lastName) count = i + 1;
    }
    writer.barrierWriteWithoutTransaction([&](Database& db) { migrate(db, count); });
}

std::set<std::string> DatabaseMigrator::appliedMigrations(Database& db) const {
    if (!db.tableExists(kBookkeepingTable)) return {};
    std::set<std::string> known;
    for (const auto& entry : migrations_) known.insert(entry.name);
    std::set<std::string> applied;
    for (auto& name : db.fetchTexts("SELECT identifier FROM " + std::string(kBookkeepingTable))) {
        if (known.contains(name)) applied.insert(std::move(name));
    }
    return applied;
}

namespace {

/// Fails with a foreign-key constraint error when any row of the database
/// breaks a foreign key.
void checkForeignKeys(Database& db) {
    std::string firstViolation;
    std::int64_t count = 0;
    db.forEachRow("PRAGMA foreign_key_check", {}, [&](const Row& row) {
        if (count++ == 0) {
            auto table = row.optionalTextAt(0).value_or("?");
            auto parent = row.optionalTextAt(2).value_or("?");
            auto rowid = row.optionalInt64At(1);
            firstViolation = "row " + (rowid ? std::to_string(*rowid) : std::string("?")) + " of " + table +
                             " refers to a missing row of " + parent;
        }
    });
    if (count > 0) {
        throw SQLiteError(SQLITE_CONSTRAINT_FOREIGNKEY,
                          "FOREIGN KEY constraint failed: " + firstViolation + " (" + std::to_string(count) +
                              " violation" + (count == 1 ? "" : "s") + ")");
    }
}

} // namespace

void DatabaseMigrator::migrate(Database& db) const { migrate(db, migrations_.size()); }

void DatabaseMigrator::migrate(Database& db, std::size_t count) const {
    db.execute("CREATE TABLE IF NOT EXISTS " + std::string(kBookkeepingTable) +
               " (identifier TEXT NOT NULL PRIMARY KEY)");
    const std::set<std::string> applied = appliedMigrations(db);
    const std::string record = "INSERT INTO " + std::string(kBookkeepingTable) + " (identifier) VALUES (?)";
    for (std::size_t i = 0; i < count && i < migrations_.size(); ++i) {
        const Entry& entry = migrations_[i];
        if (applied.contains(entry.name)) continue;
        // The pragma has no effect inside a transaction, so it is switched
        // around it.
        db.execute("PRAGMA foreign_keys = OFF");
        try {
            db.inTransaction(Database::TransactionKind::immediate, [&] {
                entry.migration(db);
                checkForeignKeys(db);
                db.execute(record, {entry.name});
            });
        } catch (...) {
            try {
                db.execute("PRAGMA foreign_keys = ON");
            } catch (...) {
                // The migration's own error is the one to report.
            }
            throw;
        }
        db.execute("PRAGMA foreign_keys = ON");
    }
}

} // namespace vesk::memory
