// Withdrawing what was derived from cards, profile facts and entity records:
// roll-up lineage, profile facts, edges and dossiers. Every routine here runs
// on the connection of its caller's write transaction and opens none of its
// own, so an error rolls the caller's whole change back.

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Reader.h"
#include "Memory/Knowledge/DossierMetadataKeys.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::string_view kDependentRollups =
    "SELECT cards.id FROM cards, json_each(\n"
    "    CASE WHEN json_valid(cards.meta) THEN json_extract(cards.meta, '$.rollup_source_ids') ELSE NULL END\n"
    ") AS lineage\n"
    "WHERE cards.type IN ('reflection', 'daily_summary') AND lineage.value = ? AND cards.id != ?";

constexpr std::string_view kCardDossierEntities =
    "SELECT entity_id FROM card_entities WHERE card_id = ?\n"
    "UNION SELECT src FROM edges WHERE source_card = ?\n"
    "UNION SELECT dst FROM edges WHERE source_card = ?";

constexpr std::string_view kFactsOfCard =
    "source_card = ? OR id IN (SELECT fact_id FROM profile_fact_sources WHERE card_id = ?)";

std::vector<std::string> distinct(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

/// Whether the replacement of a superseded card says the same thing, so the
/// facts drawn from it stay valid.
bool supersededByEquivalent(Database& db, const std::string& id) {
    auto card = fetchRecord<Card>(db, id);
    if (!card || !card->supersededBy) return false;
    auto successor = fetchRecord<Card>(db, *card->supersededBy);
    return successor && successor->type == card->type && successor->title == card->title &&
           successor->body == card->body && successor->source == card->source && successor->meta == card->meta &&
           successor->claimKey == card->claimKey;
}

void resetDailySummaryCheckpoint(Database& db, const std::string& id) {
    auto meta = db.fetchOne("SELECT meta FROM cards WHERE id = ? AND type = ?", {id, "daily_summary"},
                            [](const Row& row) { return row.optionalTextAt(0); });
    if (!meta) return;
    auto object = parsedMetadataObject(*meta);
    if (!object) return;
    auto day = object->find("day");
    if (day == object->end() || !day->is_string()) return;
    db.execute("DELETE FROM settings WHERE key = ? AND value = ?",
               {"daily_summary.last_day", day->get<std::string>()});
}

void removeDerivations(Database& db, const std::string& id) {
    resetDailySummaryCheckpoint(db, id);
    const bool factsExisted =
        db.fetchInt64("SELECT EXISTS (SELECT 1 FROM profile_facts WHERE " + std::string(kFactsOfCard) + ")",
                      {id, id}) != 0;
    db.execute("DELETE FROM profile_confirmations WHERE fact_id IN (SELECT id FROM profile_facts WHERE " +
                   std::string(kFactsOfCard) + ")",
               {id, id});
    db.execute("DELETE FROM profile_facts WHERE " + std::string(kFactsOfCard), {id, id});
    if (factsExisted) db.execute("DELETE FROM profile_snapshots");
    db.execute("DELETE FROM edges WHERE source_card = ?", {id});
}

void reviseDerivations(Database& db, const std::string& id, std::int64_t at) {
    if (!supersededByEquivalent(db, id)) {
        db.execute("UPDATE profile_facts SET needs_rederivation = 1 WHERE (" + std::string(kFactsOfCard) +
                       ") AND valid_to IS NULL",
                   {id, id});
    }
    db.execute("UPDATE edges SET valid_to = ? WHERE source_card = ? AND valid_to IS NULL", {at, id});
}

} // namespace

std::vector<std::string> SQLiteMemoryStore::dependentRollupIDs(const std::vector<std::string>& sourceCardIDs,
                                                               Database& db) {
    std::set<std::string> seen(sourceCardIDs.begin(), sourceCardIDs.end());
    std::vector<std::string> pending = sourceCardIDs;
    std::vector<std::string> result;
    while (!pending.empty()) {
        const std::string id = std::move(pending.back());
        pending.pop_back();
        for (auto& dependent : db.fetchTexts(kDependentRollups, {id, id})) {
            if (!seen.insert(dependent).second) continue;
            result.push_back(dependent);
            pending.push_back(std::move(dependent));
        }
    }
    return result;
}

void SQLiteMemoryStore::invalidateCardDerivations(const std::vector<std::string>& ids, std::int64_t at,
                                                  bool deleting, Database& db) {
    const std::vector<std::string> dependents = dependentRollupIDs(ids, db);
    const std::set<std::string> dependentSet(dependents.begin(), dependents.end());
    std::vector<std::string> all = ids;
    all.insert(all.end(), dependents.begin(), dependents.end());
    for (const auto& id : distinct(all)) {
        invalidateDossiers(db.fetchTexts(kCardDossierEntities, {id, id, id}), db);
        if (deleting || dependentSet.contains(id)) {
            removeDerivations(db, id);
        } else {
            reviseDerivations(db, id, at);
        }
    }
    for (const auto& dependent : dependents) db.execute("DELETE FROM cards WHERE id = ?", {dependent});
}

void SQLiteMemoryStore::invalidateProfileDerivations(const std::vector<std::string>& factIDs, Database& db) {
    for (const auto& factID : distinct(factIDs)) {
        const auto cardIDs = db.fetchTexts(
            "SELECT card_id FROM profile_fact_sources WHERE fact_id = ? UNION SELECT source_card FROM "
            "profile_facts WHERE id = ? AND source_card IS NOT NULL",
            {factID, factID});
        for (const auto& cardID : cardIDs) {
            db.execute("UPDATE profile_facts SET needs_rederivation = 1 WHERE (" + std::string(kFactsOfCard) +
                           ") AND valid_to IS NULL",
                       {cardID, cardID});
            invalidateDossiers(db.fetchTexts("SELECT entity_id FROM card_entities WHERE card_id = ?", {cardID}),
                               db);
            const auto rollups = dependentRollupIDs({cardID}, db);
            if (rollups.empty()) continue;
            invalidateCardDerivations(rollups, SystemClock::shared()->now().unixMillis(), true, db);
            for (const auto& rollup : rollups) db.execute("DELETE FROM cards WHERE id = ?", {rollup});
        }
    }
}

void SQLiteMemoryStore::invalidateDossiers(const std::vector<std::string>& entityIDs, Database& db) {
    for (const auto& entityID : distinct(entityIDs)) {
        auto entity = fetchRecord<Entity>(db, entityID);
        if (!entity) continue;
        entity->summary.reset();
        entity->dossier.reset();
        entity->dossierUpdatedAt.reset();
        entity->dossierCardCount = 0;
        entity->dossierSourceIds.reset();
        json::Value meta = metadataObject(entity->meta);
        for (auto key : DossierMetadataKeys::kClearedByInvalidation) meta.erase(std::string(key));
        meta[std::string(DossierMetadataKeys::kSourceRevision)] = UUIDv7::generate(SystemClock::shared()->now());
        entity->meta = writeMetadata(meta);
        updateRecord(db, *entity);
    }
}

} // namespace vesk::memory
