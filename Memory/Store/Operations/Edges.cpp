// The memory store's edges: the dated relations of the knowledge graph. An
// edge read from a card holds only while that card is current, so a
// superseded or deleted card stops asserting its relations without any edge
// being rewritten.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr int kTouchingLimit = 64;

/// The validity condition at `at` for rows of `edges` (the table must not be
/// aliased): inside the interval, and the source card, when named, current
/// at `now`.
std::string validAtCondition(std::int64_t now) {
    return "(edges.valid_from IS NULL OR edges.valid_from <= ?) AND (edges.valid_to IS NULL OR edges.valid_to > ?) "
           "AND (edges.source_card IS NULL OR EXISTS (SELECT 1 FROM cards WHERE cards.id = edges.source_card AND "
           "cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
           SQLiteMemoryStore::currentCardEvidenceSQL(now) + "))";
}

} // namespace

bool SQLiteMemoryStore::insertEdge(const Edge& edge) {
    return writer_->write([&](Database& db) {
        bool inserted = true;
        std::optional<std::string> revived;
        if (edge.sourceCard) {
            revived = db.fetchOne(
                "SELECT edges.id FROM edges JOIN cards ON cards.id = edges.source_card WHERE edges.src = ? AND "
                "edges.rel = ? AND edges.dst = ? AND edges.valid_to = ? AND cards.superseded_by = ? LIMIT 1",
                {edge.src, edge.rel, edge.dst, edge.observedAt, *edge.sourceCard},
                [](const Row& row) { return row.text("id"); });
        }
        if (revived) {
            db.execute("UPDATE edges SET valid_to = NULL, source_card = ?, observed_at = ?, confidence = ? WHERE id = ?",
                       {*edge.sourceCard, edge.observedAt, edge.confidence, *revived});
            inserted = false;
        } else {
            insertRecord(db, edge);
        }
        invalidateDossiers({edge.src, edge.dst}, db);
        return inserted;
    });
}

void SQLiteMemoryStore::endEdge(const std::string& id, std::int64_t at) {
    writer_->write([&](Database& db) {
        auto stored = fetchRecord<Edge>(db, id);
        if (!stored || stored->validTo) return;
        db.execute("UPDATE edges SET valid_to = ? WHERE id = ? AND valid_to IS NULL", {at, id});
        invalidateDossiers({stored->src, stored->dst}, db);
    });
}

std::vector<Edge> SQLiteMemoryStore::edges(const std::optional<std::int64_t>& activeAt, int limit) const {
    const std::int64_t now = nowMillis();
    return writer_->read([&](Database& db) {
        std::string sql = "SELECT * FROM edges";
        StatementArguments arguments;
        if (activeAt) {
            sql += " WHERE " + validAtCondition(now);
            arguments = {*activeAt, *activeAt};
        }
        sql += " ORDER BY confidence DESC, observed_at DESC LIMIT ?";
        arguments.emplace_back(std::int64_t{std::max(limit, 0)});
        return db.fetchAll(sql, arguments, decodeRecord<Edge>);
    });
}

namespace {

std::vector<Edge> readEdges(DatabaseWriter& writer, std::int64_t now, const std::string& entityId,
                            const std::optional<std::int64_t>& activeAt, std::optional<int> limit) {
    return writer.read([&](Database& db) {
        std::string sql = "SELECT * FROM edges WHERE (edges.src = ? OR edges.dst = ?)";
        StatementArguments arguments{entityId, entityId};
        if (activeAt) {
            sql += " AND " + validAtCondition(now);
            arguments.emplace_back(*activeAt);
            arguments.emplace_back(*activeAt);
        }
        sql += " ORDER BY confidence DESC, observed_at DESC, id ASC";
        if (limit) {
            sql += " LIMIT ?";
            arguments.emplace_back(std::int64_t{*limit});
        }
        return db.fetchAll(sql, arguments, decodeRecord<Edge>);
    });
}

} // namespace

std::vector<Edge> SQLiteMemoryStore::edgesTouching(const std::string& entityId,
                                                   const std::optional<std::int64_t>& activeAt) const {
    return readEdges(*writer_, nowMillis(), entityId, activeAt, std::nullopt);
}

std::vector<Edge> SQLiteMemoryStore::edgesTouching(const std::string& entityId,
                                                   const std::optional<std::int64_t>& activeAt, int limit) const {
    return readEdges(*writer_, nowMillis(), entityId, activeAt, std::clamp(limit, 0, kTouchingLimit));
}

} // namespace vesk::memory
