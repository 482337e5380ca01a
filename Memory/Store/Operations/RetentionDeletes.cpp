// Deletes made by the memory clean-up: a card removed for retention keeps the
// roll-ups built on it, and deletions that must not survive in the
// clean-up's backup copy discard it.

#include "Base/Json/Reader.h"
#include "Base/System/System.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Store/CleanupBackupKeys.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace vesk::memory {

namespace {

constexpr std::string_view kLineageKey = "rollup_source_ids";

/// The lineage list when it is an array of strings, else nothing.
std::optional<std::vector<std::string>> lineageOf(const json::Value& object) {
    auto it = object.find(std::string(kLineageKey));
    if (it == object.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& item : *it) {
        if (!item.is_string()) return std::nullopt;
        ids.push_back(item.get<std::string>());
    }
    return ids;
}

void removeIfPresent(const std::string& path) {
    try {
        system::unlink(path);
    } catch (const SystemError& error) {
        if (error.systemError() != ENOENT) throw;
    }
}

} // namespace

void SQLiteMemoryStore::rewriteRollupLineage(const std::string& from, const std::optional<std::string>& to,
                                             Database& db) {
    struct Rewrite {
        std::string id;
        std::string meta;
    };
    std::vector<Rewrite> rewrites;
    db.forEachRow("SELECT id, meta FROM cards WHERE type IN ('reflection','daily_summary')", {},
                  [&](const Row& row) {
                      json::Value object = metadataObject(row.optionalText("meta"));
                      auto ids = lineageOf(object);
                      if (!ids || std::find(ids->begin(), ids->end(), from) == ids->end()) return;
                      std::set<std::string> rewritten;
                      for (const auto& id : *ids) {
                          if (id != from) {
                              rewritten.insert(id);
                          } else if (to) {
                              rewritten.insert(*to);
                          }
                      }
                      object[std::string(kLineageKey)] = std::vector<std::string>(rewritten.begin(), rewritten.end());
                      rewrites.push_back({row.text("id"), writeMetadata(object)});
                  });
    for (const auto& rewrite : rewrites) {
        db.execute("UPDATE cards SET meta = ? WHERE id = ?", {rewrite.meta, rewrite.id});
    }
}

void SQLiteMemoryStore::deleteCardKeepingRollups(const std::string& id, std::int64_t at, Database& db) {
    // With the card out of every lineage, no roll-up counts as built on it,
    // so the delete withdraws only what was drawn from the card itself.
    rewriteRollupLineage(id, std::nullopt, db);
    deleteCard(id, at, db);
}

std::string SQLiteMemoryStore::cleanupBackupFolder(const std::string& databasePath) {
    return databasePath + std::string(CleanupBackupKeys::kFolderSuffix);
}

void SQLiteMemoryStore::discardCleanupBackup(std::int64_t at, Database& db) {
    db.execute("DELETE FROM settings WHERE key = ?", {CleanupBackupKeys::kInitialBackupSetting});
    db.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, ?)",
               {CleanupBackupKeys::kBackupDiscardedSetting, std::to_string(at), at});
    const std::string& path = db.path();
    if (path.empty() || path == ":memory:") return;
    const std::string copy =
        cleanupBackupFolder(path) + "/" + std::string(CleanupBackupKeys::kRecoveryFileName);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) removeIfPresent(copy + suffix);
}

} // namespace vesk::memory
