// The memory store's full-text search over cards and moments. Free text
// becomes a MATCH expression of quoted words, so no caller text can reach
// FTS5 as syntax; ranking, filtering and limiting happen in one statement.

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/CardFilters.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr int kHistoricalLimit = 50;
constexpr int kPendingMomentLimit = 24;

double rankOf(const Row& row) { return row.optionalReal("fts_rank").value_or(0); }

std::vector<CardSearchHit> fetchCardHits(Database& db, const std::string& sql, const StatementArguments& arguments) {
    return db.fetchAll(sql, arguments, [](const Row& row) { return CardSearchHit{decodeRecord<Card>(row), rankOf(row)}; });
}

std::vector<MomentSearchHit> searchMoments(DatabaseWriter& writer, const std::string& match,
                                           const std::optional<ClosedRange>& range, int limit, bool pendingOnly) {
    return writer.read([&](Database& db) {
        std::string sql =
            "SELECT moments.*, bm25(moments_fts) AS fts_rank FROM moments_fts JOIN moments ON moments.rowid = "
            "moments_fts.rowid WHERE moments_fts MATCH ? AND moments.deleted_at IS NULL";
        StatementArguments arguments{match};
        if (pendingOnly) sql += " AND moments.distilled_at IS NULL";
        if (range) {
            sql += " AND moments.ts BETWEEN ? AND ?";
            arguments.emplace_back(range->lowerBound);
            arguments.emplace_back(range->upperBound);
        }
        sql += " ORDER BY fts_rank LIMIT ?";
        arguments.emplace_back(limit);
        return db.fetchAll(sql, arguments,
                           [](const Row& row) { return MomentSearchHit{decodeRecord<Moment>(row), rankOf(row)}; });
    });
}

} // namespace

std::string SQLiteMemoryStore::ftsQuery(std::string_view text) {
    std::vector<std::string> quoted;
    for (const auto& piece : alphanumericRuns(text::lowercased(text))) {
        if (text::characterCount(piece) < 2) continue;
        quoted.push_back("\"" + piece + "\"");
    }
    return joined(quoted, " OR ");
}

std::vector<CardSearchHit> SQLiteMemoryStore::searchCardsFTS(const std::string& query, int limit,
                                                             const std::optional<ClosedRange>& range,
                                                             const std::optional<std::vector<kit::CardType>>& types) const {
    const std::string match = ftsQuery(query);
    if (match.empty()) return {};
    return writer_->read([&](Database& db) {
        std::string sql =
            "SELECT cards.*, bm25(cards_fts) AS fts_rank FROM cards_fts JOIN cards ON cards.rowid = cards_fts.rowid "
            "WHERE cards_fts MATCH ? AND cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
            currentCardEvidenceSQL(nowMillis());
        StatementArguments arguments{match};
        appendCardFilters(sql, arguments, range, types);
        sql += " ORDER BY fts_rank LIMIT ?";
        arguments.emplace_back(limit);
        return fetchCardHits(db, sql, arguments);
    });
}

std::vector<CardSearchHit> SQLiteMemoryStore::searchHistoricalCardsFTS(
    const std::string& query, int limit, const std::optional<ClosedRange>& range,
    const std::optional<std::vector<kit::CardType>>& types) const {
    const std::string match = ftsQuery(query);
    if (match.empty() || limit < 1) return {};
    return writer_->read([&](Database& db) {
        std::string sql =
            "SELECT cards.*, bm25(cards_fts) AS fts_rank FROM cards_fts JOIN cards ON cards.rowid = cards_fts.rowid "
            "WHERE cards_fts MATCH ? AND cards.deleted_at IS NULL AND (cards.superseded_by IS NOT NULL OR "
            "COALESCE(json_extract(CASE WHEN json_valid(cards.meta) THEN cards.meta END, "
            "'$._vesk_identity_invalidated'), 0) = 1 OR EXISTS (SELECT 1 FROM profile_facts disputed WHERE "
            "(disputed.source_card = cards.id OR disputed.id IN (SELECT fact_id FROM profile_fact_sources WHERE "
            "card_id = cards.id)) AND (disputed.needs_rederivation = 1 OR disputed.valid_to <= ?)))";
        StatementArguments arguments{match, nowMillis()};
        appendCardFilters(sql, arguments, range, types);
        sql += " ORDER BY fts_rank, cards.occurred_at DESC, cards.id LIMIT ?";
        arguments.emplace_back(std::min(limit, kHistoricalLimit));
        return fetchCardHits(db, sql, arguments);
    });
}

std::vector<MomentSearchHit> SQLiteMemoryStore::searchMomentsFTS(const std::string& query,
                                                                 const std::optional<ClosedRange>& range, int limit) const {
    const std::string match = ftsQuery(query);
    if (match.empty()) return {};
    return searchMoments(*writer_, match, range, limit, false);
}

std::vector<MomentSearchHit> SQLiteMemoryStore::searchPendingMomentsFTS(const std::string& query, ClosedRange range,
                                                                        int limit) const {
    const std::string match = ftsQuery(query);
    if (match.empty()) return {};
    return searchMoments(*writer_, match, range, std::clamp(limit, 0, kPendingMomentLimit), true);
}

} // namespace vesk::memory
