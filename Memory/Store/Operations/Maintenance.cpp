// The settings table and compaction of the memory database.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

std::optional<std::string> SQLiteMemoryStore::setting(const std::string& key) const {
    return writer_->read([&](Database& db) -> std::optional<std::string> {
        auto value = db.fetchOne("SELECT value FROM settings WHERE key = ?", {key},
                                 [](const Row& row) { return row.optionalTextAt(0); });
        if (!value) return std::nullopt;
        return *value;
    });
}

void SQLiteMemoryStore::setSetting(const std::string& key, const std::string& value) {
    writer_->write([&](Database& db) {
        // Stamped when the write runs, not when it was asked for.
        db.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, ?)",
                   {key, value, nowMillis()});
    });
}

void SQLiteMemoryStore::vacuum() {
    writer_->writeWithoutTransaction([](Database& db) {
        db.execute("VACUUM");
        db.checkpoint(Database::CheckpointMode::truncate, "main");
    });
}

} // namespace vesk::memory
