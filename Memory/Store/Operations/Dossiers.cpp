// Entity dossiers: the snapshot of what a dossier may be written from, the
// commit that stores it only while those sources are unchanged, and the
// deferral that spaces out failed attempts (6, 12, then 24 hours).

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/DossierMetadataKeys.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::int64_t kMaxCardLimit = 48;
constexpr std::int64_t kMaxAttemptCount = 3;
/// The delay before the next attempt, by the attempt count after a deferral.
constexpr std::int64_t kRetryDelays[] = {21'600'000, 43'200'000, 86'400'000};

/// The entity's live, non-roll-up cards whose profile facts all stand at
/// `at`, in `ordering`; the statement's three arguments are the entity, `at`
/// and the limit.
std::string sourceCardsSQL(std::string_view ordering) {
    return "SELECT cards.* FROM cards JOIN card_entities ON card_entities.card_id = cards.id\n"
           "WHERE card_entities.entity_id = ? AND cards.deleted_at IS NULL\n"
           "  AND cards.superseded_by IS NULL AND cards.type NOT IN ('reflection', 'daily_summary')\n"
           "  AND NOT EXISTS (SELECT 1 FROM profile_facts WHERE (source_card = cards.id\n"
           "                  OR id IN (SELECT fact_id FROM profile_fact_sources WHERE card_id = cards.id))\n"
           "                  AND (needs_rederivation = 1 OR valid_to <= ?)) " +
           std::string(ordering);
}

/// Everything a dossier of the entity may be written from at `at`; nothing
/// for a missing or deleted entity. Runs inside the caller's access.
std::optional<DossierSourceSnapshot> buildSnapshot(Database& db, const std::string& entityID, std::int64_t cardLimit,
                                                   std::int64_t at) {
    auto entity = fetchRecord<Entity>(db, entityID);
    if (!entity || entity->deletedAt) return std::nullopt;
    DossierSourceSnapshot snapshot;
    snapshot.cardLimit = std::clamp<std::int64_t>(cardLimit, 0, kMaxCardLimit);
    snapshot.capturedAt = at;
    const std::int64_t limit = snapshot.cardLimit;

    auto important = db.fetchAll(
        sourceCardsSQL("ORDER BY pinned DESC, importance DESC, occurred_at DESC, cards.id LIMIT ?"),
        {entityID, at, limit / 2}, decodeRecord<Card>);
    auto recent = db.fetchAll(sourceCardsSQL("ORDER BY occurred_at DESC, cards.id LIMIT ?"), {entityID, at, limit},
                              decodeRecord<Card>);
    std::set<std::string> cardIDs;
    for (auto* list : {&important, &recent}) {
        for (auto& card : *list) {
            if (static_cast<std::int64_t>(snapshot.cards.size()) >= limit) break;
            if (cardIDs.insert(card.id).second) snapshot.cards.push_back(std::move(card));
        }
    }

    snapshot.edges = fetchRecords<Edge>(db,
                                        "WHERE (src = ? OR dst = ?)\n"
                                        "  AND (valid_from IS NULL OR valid_from <= ?) AND (valid_to IS NULL OR "
                                        "valid_to > ?)\nORDER BY id",
                                        {entityID, entityID, at, at});
    for (const auto& edge : snapshot.edges) {
        const bool outgoing = edge.src == entityID;
        auto far = fetchRecord<Entity>(db, outgoing ? edge.dst : edge.src);
        if (!far || far->deletedAt) continue;
        if (edge.sourceCard && cardIDs.contains(*edge.sourceCard)) {
            snapshot.relations.push_back({edge.rel, far->name, outgoing});
        }
        snapshot.relatedEntities.push_back(std::move(*far));
    }
    snapshot.contentPolicy = db.fetchOne("SELECT value FROM settings WHERE key = ?",
                                         {std::string(CloudContentPolicy::kSettingKey)},
                                         [](const Row& row) { return row.optionalTextAt(0); })
                                  .value_or(std::nullopt);
    snapshot.entity = std::move(*entity);
    return snapshot;
}

/// The synthesis JSON of a draft: an object or an array, or a parse error.
json::Value parsedSynthesis(const std::string& metadata) {
    json::Value value = json::parse(metadata);
    if (!value.is_object() && !value.is_array()) {
        throw json::JsonError(json::JsonError::Case::malformed,
                              "The dossier synthesis is not a JSON object or array");
    }
    return value;
}

/// The attempts counted so far: a whole number (fractions truncated), 0 when
/// absent, not a number or negative.
std::int64_t previousAttemptCount(const json::Value& meta) {
    auto found = meta.find(std::string(DossierMetadataKeys::kAttemptCount));
    if (found == meta.end() || !found->is_number()) return 0;
    if (found->is_number_unsigned()) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), kMaxAttemptCount));
    }
    if (found->is_number_integer()) return std::max<std::int64_t>(found->get<std::int64_t>(), 0);
    const double number = std::trunc(found->get<double>());
    return number > 0 ? static_cast<std::int64_t>(std::min<double>(number, kMaxAttemptCount)) : 0;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

} // namespace

std::optional<DossierSourceSnapshot> SQLiteMemoryStore::dossierSourceSnapshot(const std::string& entityID,
                                                                              int cardLimit, std::int64_t at) const {
    return writer_->read([&](Database& db) { return buildSnapshot(db, entityID, cardLimit, at); });
}

bool SQLiteMemoryStore::commitDossier(const std::string& text, const std::optional<std::string>& metadata,
                                      const DossierSourceSnapshot& sourceSnapshot, std::int64_t at) {
    if (text::trimmingWhitespaceAndNewlines(text).empty()) return false;
    return writer_->write([&](Database& db) {
        auto current =
            buildSnapshot(db, sourceSnapshot.entity.id, sourceSnapshot.cardLimit, sourceSnapshot.capturedAt);
        if (!current || !(*current == sourceSnapshot)) return false;
        Entity entity = std::move(current->entity);
        entity.dossier = text;
        entity.summary.reset();
        entity.dossierUpdatedAt = at;
        entity.dossierCardCount = static_cast<std::int64_t>(current->cards.size());
        std::vector<std::string> ids;
        for (const auto& card : current->cards) ids.push_back(card.id);
        entity.dossierSourceIds = json::write(json::Value(ids));

        json::Value meta = metadataObject(entity.meta);
        if (metadata) {
            meta[std::string(DossierMetadataKeys::kSynthesis)] = parsedSynthesis(*metadata);
        } else {
            meta.erase(std::string(DossierMetadataKeys::kSynthesis));
        }
        for (auto key : {DossierMetadataKeys::kRetryAfter, DossierMetadataKeys::kAttemptCount,
                         DossierMetadataKeys::kAttemptAt}) {
            meta.erase(std::string(key));
        }
        entity.meta = writeMetadata(meta);
        updateRecord(db, entity);
        return true;
    });
}

void SQLiteMemoryStore::deferDossierRetry(const DossierSourceSnapshot& sourceSnapshot, std::int64_t at) {
    writer_->write([&](Database& db) {
        auto entity = fetchRecord<Entity>(db, sourceSnapshot.entity.id);
        if (!entity || !(*entity == sourceSnapshot.entity) || entity->deletedAt) return;
        json::Value meta = metadataObject(entity->meta);
        const std::int64_t count = std::min(previousAttemptCount(meta) + 1, kMaxAttemptCount);
        meta[std::string(DossierMetadataKeys::kAttemptCount)] = count;
        meta[std::string(DossierMetadataKeys::kAttemptAt)] = at;
        meta[std::string(DossierMetadataKeys::kRetryAfter)] =
            saturatingAdd(at, kRetryDelays[static_cast<std::size_t>(count - 1)]);
        entity->meta = writeMetadata(meta);
        updateRecord(db, *entity);
    });
}

} // namespace vesk::memory
