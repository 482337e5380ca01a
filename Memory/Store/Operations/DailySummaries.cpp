// The memory store's day summaries: the atomic commit of a summary card with
// its lineage, links and vector, and the per-day checkpoint. The commit
// re-reads every source inside its transaction and refuses, writing nothing,
// when any changed since the summariser read it.

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::string_view kCheckpointKey = "daily_summary.last_day";

std::vector<std::string> sortedIDs(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

void SQLiteMemoryStore::setDailySummaryCheckpoint(const std::string& dayKey, std::int64_t at, Database& db) {
    db.execute("INSERT INTO settings(key, value, updated_at) VALUES (?, ?, ?) ON CONFLICT(key) DO UPDATE SET "
               "value = excluded.value, updated_at = excluded.updated_at",
               {std::string(kCheckpointKey), dayKey, at});
}

bool SQLiteMemoryStore::commitDailySummary(const kit::Card& card, const std::vector<float>& embedding,
                                           const std::string& dayKey, const std::vector<kit::Card>& sourceCards,
                                           const std::vector<kit::WorkSession>& sourceSessions) {
    if (card.type != CardType::dailySummary) return false;
    return writer_->write([&](Database& db) {
        const auto checkpoint = db.fetchOne("SELECT value FROM settings WHERE key = ?", {std::string(kCheckpointKey)},
                                            [](const Row& row) { return row.optionalTextAt(0); });
        if (checkpoint && *checkpoint == dayKey) return false;
        if (db.fetchInt64("SELECT EXISTS (SELECT 1 FROM cards WHERE type = 'daily_summary' AND deleted_at IS NULL\n"
                          "  AND json_extract(CASE WHEN json_valid(meta) THEN meta ELSE '{}' END, '$.day') = ?)",
                          {dayKey}) != 0) {
            setDailySummaryCheckpoint(dayKey, nowMillis(), db);
            return false;
        }

        std::set<std::string> momentIDs;
        std::vector<std::string> cardIDs;
        for (const auto& source : sourceCards) {
            if (source.deletedAt || source.supersededBy) return false;
            auto stored = fetchRecord<Card>(db, source.id);
            if (!stored || !(*stored == source)) return false;
            for (auto& id : db.fetchTexts("SELECT moment_id FROM card_moments WHERE card_id = ?", {source.id})) {
                momentIDs.insert(std::move(id));
            }
            cardIDs.push_back(source.id);
        }
        std::vector<std::string> sessionIDs;
        for (const auto& session : sourceSessions) {
            auto stored = fetchRecord<WorkSession>(db, session.id);
            if (!stored || !(*stored == session)) return false;
            for (auto& id : db.fetchTexts("SELECT id FROM moments WHERE session_id = ?", {session.id})) {
                momentIDs.insert(std::move(id));
            }
            sessionIDs.push_back(session.id);
        }

        json::Value meta = metadataObject(card.meta);
        meta["day"] = dayKey;
        meta["rollup_source_ids"] = sortedIDs(cardIDs);
        meta["rollup_session_ids"] = sortedIDs(sessionIDs);
        Card summary = card;
        summary.meta = writeMetadata(meta);
        insertRecord(db, summary);
        for (const auto& id : momentIDs) {
            db.execute("INSERT INTO card_moments(card_id, moment_id) VALUES (?, ?)", {summary.id, id});
        }
        if (!embedding.empty()) {
            db.execute("INSERT INTO card_vectors(card_id, embedding, dims) VALUES (?, ?, ?)",
                       {summary.id, VectorCoding::encode(embedding), static_cast<std::int64_t>(embedding.size())});
        }
        setDailySummaryCheckpoint(dayKey, nowMillis(), db);
        return true;
    });
}

} // namespace vesk::memory
