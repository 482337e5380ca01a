// The memory store's moments and capture batches. The store invents nothing
// about a moment: identifier, sequence number, times, kind, device and
// session come from the caller and are stored unchanged.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::insertMoments(const std::vector<kit::Moment>& moments) {
    writer_->write([&](Database& db) { insertRecords(db, moments); });
}

void SQLiteMemoryStore::insertCaptureBatch(const std::vector<kit::Moment>& moments,
                                           const std::vector<kit::WorkSession>& sessions) {
    // Sessions are saved whole (no title comparison, no summary invalidation):
    // the capture pipeline owns the session's current state.
    // The moments go in as multi-row statements: the full-text index then
    // flushes once per statement instead of once per moment.
    writer_->write([&](Database& db) {
        for (const auto& session : sessions) saveRecord(db, session);
        insertRecords(db, moments);
    });
}

std::int64_t SQLiteMemoryStore::nextMomentSeq() const {
    return writer_->read([](Database& db) { return db.fetchInt64("SELECT MAX(seq) FROM moments") + 1; });
}

std::vector<kit::Moment> SQLiteMemoryStore::moments(const std::vector<std::string>& ids) const {
    if (ids.empty()) return {};
    return writer_->read([&](Database& db) {
        return fetchRecords<Moment>(db, "WHERE id IN (" + placeholders(ids.size()) + ")", textArguments(ids));
    });
}

std::vector<kit::Moment> SQLiteMemoryStore::moments(ClosedRange range,
                                                     const std::optional<std::vector<kit::MomentKind>>& kinds) const {
    if (kinds && kinds->empty()) return {};
    return writer_->read([&](Database& db) {
        std::string clauses = "WHERE ts >= ? AND ts <= ? AND deleted_at IS NULL";
        StatementArguments arguments{range.lowerBound, range.upperBound};
        if (kinds) {
            clauses += " AND kind IN (" + placeholders(kinds->size()) + ")";
            for (MomentKind kind : *kinds) arguments.emplace_back(std::string(toString(kind)));
        }
        clauses += " ORDER BY ts ASC";
        return fetchRecords<Moment>(db, clauses, arguments);
    });
}

std::vector<kit::Moment> SQLiteMemoryStore::recentMoments(std::int64_t sinceMillis, int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<Moment>(db, "WHERE ts >= ? AND deleted_at IS NULL ORDER BY ts DESC LIMIT ?",
                                    {sinceMillis, limit});
    });
}

std::vector<kit::Moment> SQLiteMemoryStore::undistilledMoments(std::int64_t before, int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<Moment>(
            db, "WHERE distilled_at IS NULL AND deleted_at IS NULL AND ts < ? ORDER BY ts ASC LIMIT ?",
            {before, limit});
    });
}

void SQLiteMemoryStore::markMomentsDistilled(const std::vector<std::string>& ids, std::int64_t at) {
    if (ids.empty()) return;
    StatementArguments arguments{at};
    for (const auto& id : ids) arguments.emplace_back(id);
    const std::string sql = "UPDATE moments SET distilled_at = ? WHERE id IN (" + placeholders(ids.size()) + ")";
    writer_->write([&](Database& db) { db.execute(sql, arguments); });
}

} // namespace vesk::memory
