// The memory store's work sessions. Moments and cards point to their session
// without a foreign key, so deleting a session detaches them here; a change
// of title or summary removes the day summaries that named the session.

#include "Base/Text/Normalization.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

/// Canonically equivalent texts are equal; an absent text equals only an
/// absent text.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b || text::normalized(*a) == text::normalized(*b);
}

} // namespace

void SQLiteMemoryStore::invalidateSessionSummaries(const std::vector<std::string>& sessionIDs, std::int64_t at,
                                                   Database& db) {
    const std::set<std::string> distinctIDs(sessionIDs.begin(), sessionIDs.end());
    for (const auto& sessionID : distinctIDs) {
        const auto cardIDs = db.fetchTexts(
            "SELECT cards.id FROM cards, json_each(\n"
            "    CASE WHEN json_valid(cards.meta) THEN json_extract(cards.meta, '$.rollup_session_ids') ELSE NULL "
            "END\n) AS lineage WHERE cards.type = 'daily_summary' AND lineage.value = ?",
            {sessionID});
        if (cardIDs.empty()) continue;
        invalidateCardDerivations(cardIDs, at, true, db);
        for (const auto& cardID : cardIDs) db.execute("DELETE FROM cards WHERE id = ?", {cardID});
    }
}

void SQLiteMemoryStore::upsertSession(const kit::WorkSession& session) {
    writer_->write([&](Database& db) {
        if (auto stored = fetchRecord<WorkSession>(db, session.id)) {
            if (!sameText(stored->title, session.title) || !sameText(stored->summary, session.summary)) {
                invalidateSessionSummaries({session.id}, nowMillis(), db);
            }
        }
        saveRecord(db, session);
    });
}

std::optional<kit::WorkSession> SQLiteMemoryStore::session(const std::string& id) const {
    return writer_->read([&](Database& db) { return fetchRecord<WorkSession>(db, id); });
}

std::vector<kit::WorkSession> SQLiteMemoryStore::sessions(ClosedRange range) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<WorkSession>(
            db, "WHERE started_at <= ? AND (ended_at IS NULL OR ended_at >= ?) ORDER BY started_at ASC",
            {range.upperBound, range.lowerBound});
    });
}

std::optional<kit::WorkSession> SQLiteMemoryStore::openSession() const {
    return writer_->read([&](Database& db) -> std::optional<WorkSession> {
        auto rows = fetchRecords<WorkSession>(db, "WHERE ended_at IS NULL ORDER BY started_at DESC LIMIT 1");
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

std::vector<kit::Card> SQLiteMemoryStore::cardsForSession(const std::string& sessionId, int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<Card>(db,
                                  "WHERE session_id = ? AND deleted_at IS NULL AND superseded_by IS NULL AND " +
                                      currentCardEvidenceSQL(nowMillis()) + " ORDER BY occurred_at DESC LIMIT ?",
                                  {sessionId, limit});
    });
}

std::vector<kit::Moment> SQLiteMemoryStore::momentsForSession(const std::string& sessionId, int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<Moment>(db, "WHERE session_id = ? AND deleted_at IS NULL ORDER BY ts ASC LIMIT ?",
                                    {sessionId, limit});
    });
}

void SQLiteMemoryStore::deleteSession(const std::string& id) {
    writer_->write([&](Database& db) {
        invalidateSessionSummaries({id}, nowMillis(), db);
        db.execute("UPDATE moments SET session_id = NULL WHERE session_id = ?", {id});
        db.execute("UPDATE cards SET session_id = NULL WHERE session_id = ?", {id});
        db.execute("DELETE FROM sessions WHERE id = ?", {id});
    });
}

} // namespace vesk::memory
