// The memory store's card reads and usage. A current card is live, not
// superseded, and passes the evidence condition: no identity correction
// invalidated it and no profile fact drawn from it is disputed or ended.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::size_t kUsageChunk = 200;

StatementArguments typeArguments(const std::vector<CardType>& types) {
    StatementArguments arguments;
    for (CardType type : types) arguments.emplace_back(std::string(toString(type)));
    return arguments;
}

void append(StatementArguments& to, const StatementArguments& from) { to.insert(to.end(), from.begin(), from.end()); }

} // namespace

std::string SQLiteMemoryStore::currentCardEvidenceSQL(std::int64_t nowMillis) {
    return "COALESCE(json_extract(CASE WHEN json_valid(cards.meta) THEN cards.meta END, "
           "'$._vesk_identity_invalidated'), 0) != 1 AND NOT EXISTS (SELECT 1 FROM profile_facts disputed WHERE "
           "(disputed.source_card = cards.id OR disputed.id IN (SELECT fact_id FROM profile_fact_sources WHERE "
           "card_id = cards.id)) AND (disputed.needs_rederivation = 1 OR disputed.valid_to <= " +
           std::to_string(nowMillis) + "))";
}

std::string SQLiteMemoryStore::currentCardEvidenceSQL() {
    return currentCardEvidenceSQL(SystemClock::shared()->now().unixMillis());
}

std::optional<kit::Card> SQLiteMemoryStore::card(const std::string& id) const {
    return writer_->read([&](Database& db) { return fetchRecord<Card>(db, id); });
}

std::vector<kit::Card> SQLiteMemoryStore::cards(const std::vector<std::string>& ids) const {
    if (ids.empty()) return {};
    return writer_->read([&](Database& db) {
        return fetchRecords<Card>(db, "WHERE id IN (" + placeholders(ids.size()) + ")", textArguments(ids));
    });
}

std::vector<kit::Card> SQLiteMemoryStore::currentCards(const std::vector<std::string>& ids) const {
    if (ids.empty()) return {};
    return writer_->read([&](Database& db) {
        return fetchRecords<Card>(db,
                                  "WHERE id IN (" + placeholders(ids.size()) +
                                      ") AND deleted_at IS NULL AND superseded_by IS NULL AND " +
                                      currentCardEvidenceSQL(nowMillis()),
                                  textArguments(ids));
    });
}

std::vector<kit::Card> SQLiteMemoryStore::cardsForEntity(const std::string& entityId, int limit) const {
    return writer_->read([&](Database& db) {
        const std::string sql =
            "SELECT cards.* FROM cards JOIN card_entities ON card_entities.card_id = cards.id "
            "WHERE card_entities.entity_id = ? AND cards.deleted_at IS NULL AND cards.superseded_by IS NULL AND " +
            currentCardEvidenceSQL(nowMillis()) + " ORDER BY cards.occurred_at DESC LIMIT ?";
        return db.fetchAll(sql, {entityId, limit}, decodeRecord<Card>);
    });
}

std::vector<kit::Card> SQLiteMemoryStore::cardsInRange(ClosedRange range,
                                                       const std::optional<std::vector<kit::CardType>>& types,
                                                       int limit) const {
    if (types && types->empty()) return {};
    return writer_->read([&](Database& db) {
        std::string clauses = "WHERE deleted_at IS NULL AND superseded_by IS NULL AND " +
                              currentCardEvidenceSQL(nowMillis()) + " AND occurred_at >= ? AND occurred_at <= ?";
        StatementArguments arguments{range.lowerBound, range.upperBound};
        if (types) {
            clauses += " AND type IN (" + placeholders(types->size()) + ")";
            append(arguments, typeArguments(*types));
        }
        clauses += " ORDER BY occurred_at DESC LIMIT ?";
        arguments.emplace_back(limit);
        return fetchRecords<Card>(db, clauses, arguments);
    });
}

std::vector<kit::Card> SQLiteMemoryStore::latestSavedCards(int limit, const std::vector<kit::CardType>& excludingTypes) const {
    if (limit < 1) return {};
    return writer_->read([&](Database& db) {
        std::string clauses =
            "WHERE deleted_at IS NULL AND superseded_by IS NULL AND " + currentCardEvidenceSQL(nowMillis());
        StatementArguments arguments;
        if (!excludingTypes.empty()) {
            clauses += " AND type NOT IN (" + placeholders(excludingTypes.size()) + ")";
            arguments = typeArguments(excludingTypes);
        }
        clauses += " ORDER BY created_at DESC, id DESC LIMIT ?";
        arguments.emplace_back(limit);
        return fetchRecords<Card>(db, clauses, arguments);
    });
}

std::int64_t SQLiteMemoryStore::countCardsInRange(ClosedRange range, const std::vector<kit::CardType>& excludingTypes) const {
    return writer_->read([&](Database& db) {
        std::string sql = "SELECT COUNT(*) FROM cards WHERE deleted_at IS NULL AND superseded_by IS NULL AND " +
                          currentCardEvidenceSQL(nowMillis()) + " AND occurred_at >= ? AND occurred_at <= ?";
        StatementArguments arguments{range.lowerBound, range.upperBound};
        if (!excludingTypes.empty()) {
            sql += " AND type NOT IN (" + placeholders(excludingTypes.size()) + ")";
            append(arguments, typeArguments(excludingTypes));
        }
        return db.fetchInt64(sql, arguments);
    });
}

std::vector<std::string> SQLiteMemoryStore::momentIds(const std::string& cardId) const {
    return writer_->read(
        [&](Database& db) { return db.fetchTexts("SELECT moment_id FROM card_moments WHERE card_id = ?", {cardId}); });
}

std::vector<std::string> SQLiteMemoryStore::entityIds(const std::string& cardId) const {
    return writer_->read(
        [&](Database& db) { return db.fetchTexts("SELECT entity_id FROM card_entities WHERE card_id = ?", {cardId}); });
}

void SQLiteMemoryStore::recordMemoryUsage(const std::vector<std::string>& cardIDs,
                                          const std::vector<std::string>& profileFactIDs, std::int64_t at) {
    if (cardIDs.empty() && profileFactIDs.empty()) return;
    writer_->write([&](Database& db) {
        const auto stamp = [&](const std::string& table, const std::vector<std::string>& ids) {
            const std::set<std::string> distinctIDs(ids.begin(), ids.end());
            const std::vector<std::string> list(distinctIDs.begin(), distinctIDs.end());
            for (std::size_t start = 0; start < list.size(); start += kUsageChunk) {
                const std::size_t count = std::min(kUsageChunk, list.size() - start);
                StatementArguments arguments{at};
                for (std::size_t i = 0; i < count; ++i) arguments.emplace_back(list[start + i]);
                db.execute("UPDATE " + table +
                               " SET last_used_at = max(coalesce(last_used_at, 0), ?), use_count = use_count + 1 "
                               "WHERE id IN (" +
                               placeholders(count) + ")",
                           arguments);
            }
        };
        stamp("cards", cardIDs);
        stamp("profile_facts", profileFactIDs);
    });
}

} // namespace vesk::memory
