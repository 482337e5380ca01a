#pragma once

// A store over a fresh database file and a clean-up service on its writer,
// with raw-row builders for cards, facts and edges.

#include "Memory/Cleanup/MemoryCleanupService.h"
#include "Memory/tests/CardTestSupport.h"

#include <atomic>
#include <functional>
#include <string>

namespace vesk::memory::testing {

inline constexpr std::int64_t kDay = 86'400'000;

struct CardRow {
    std::string id;
    std::string type = "fact";
    /// The id when empty, so cards of one fixture do not look alike.
    std::string title;
    std::string body = "Body";
    double importance = 0.5;
    bool pinned = false;
    std::string source = "distiller";
    std::optional<std::string> meta;
    std::optional<std::string> supersededBy;
    std::optional<std::int64_t> deletedAt;
    std::int64_t createdAt = kNow - kDay;
    std::optional<std::int64_t> lastUsedAt;
    std::int64_t useCount = 0;
};

struct FactRow {
    std::string id;
    std::string fact;
    std::string category = "preference";
    double weight = 0.5;
    std::optional<std::string> sourceCard;
    std::optional<std::int64_t> updatedAt;
    bool userEdited = false;
    std::string origin = "observed";
    std::int64_t useCount = 0;
    std::optional<std::int64_t> lastUsedAt;
    std::int64_t evidenceCount = 1;
    std::optional<std::int64_t> validTo;
};

class CleanupTest : public StoreTest {
protected:
    MemoryCleanupService service(MemoryRetentionPolicy policy = {}) {
        return MemoryCleanupService(pool, policy, [this] { return clock->now(); }, [this] { return busy(); });
    }

    void addCard(const CardRow& c) {
        execute("INSERT INTO cards (id, created_at, occurred_at, type, title, body, importance, pinned, source, meta, "
                "superseded_by, deleted_at, last_used_at, use_count) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                {c.id, c.createdAt, c.createdAt, c.type, c.title.empty() ? c.id : c.title, c.body, c.importance, c.pinned, c.source, c.meta,
                 c.supersededBy, c.deletedAt, c.lastUsedAt, c.useCount});
    }

    void addFact(const FactRow& f) {
        execute("INSERT INTO profile_facts (id, category, fact, weight, source_card, updated_at, user_edited, origin, "
                "use_count, last_used_at, evidence_count, valid_to) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                {f.id, f.category, f.fact, f.weight, f.sourceCard, f.updatedAt, f.userEdited, f.origin, f.useCount,
                 f.lastUsedAt, f.evidenceCount, f.validTo});
    }

    void addEdge(const std::string& id, const std::string& src, const std::string& dst,
                 std::optional<std::string> sourceCard = std::nullopt) {
        execute("INSERT INTO edges (id, src, rel, dst, observed_at, source_card) VALUES (?, ?, 'works_with', ?, 1, ?)",
                {id, src, dst, sourceCard});
    }

    void addEntity(const std::string& id) {
        execute("INSERT INTO entities (id, kind, name, aliases, salience, dossier_card_count) "
                "VALUES (?, 'person', ?, '[]', 0.5, 0)",
                {id, id});
    }

    /// Marks the weekly run as done just now, so the next run is not full.
    void markWeeklyRunDone() {
        execute("INSERT OR REPLACE INTO settings VALUES (?, ?, ?)",
                {std::string(MemoryCleanupService::lastWeeklyRunKey), std::to_string(kNow), kNow});
    }

    bool cardExists(const std::string& id) { return count("SELECT count(*) FROM cards WHERE id = ?", {id}) == 1; }

    std::string backupFolder() const { return folder.file("vesk.db") + ".before-memory-cleanup"; }

    std::function<bool()> busy = [] { return false; };
};

} // namespace vesk::memory::testing
