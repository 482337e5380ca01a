// The memory store's monthly roll-ups. A reflection is inserted only over
// current, unchanged, non-roll-up source cards, and carries their sorted
// identifiers as its lineage.

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::insertRollup(const kit::Card& card, const std::vector<kit::Card>& sourceCards) {
    if (card.type != CardType::reflection || sourceCards.empty()) return false;
    auto meta = parsedMetadataObject(card.meta);
    if (!meta) return false;
    auto month = meta->find("rollup_month");
    if (month == meta->end() || !month->is_string()) return false;
    const std::string monthKey = month->get<std::string>();

    return writer_->write([&](Database& db) {
        if (db.fetchInt64("SELECT EXISTS (SELECT 1 FROM cards WHERE type = 'reflection' AND deleted_at IS NULL\n"
                          "    AND json_extract(CASE WHEN json_valid(meta) THEN meta ELSE '{}' END, "
                          "'$.rollup_month') = ?)",
                          {monthKey}) != 0) {
            return false;
        }
        std::set<std::string> momentIDs;
        std::set<std::string> entityIDs;
        std::vector<std::string> sourceIDs;
        for (const auto& source : sourceCards) {
            if (source.type == CardType::reflection || source.type == CardType::dailySummary) return false;
            if (source.deletedAt || source.supersededBy) return false;
            auto stored = fetchRecord<Card>(db, source.id);
            if (!stored || !(*stored == source)) return false;
            for (auto& id : db.fetchTexts("SELECT moment_id FROM card_moments WHERE card_id = ?", {source.id})) {
                momentIDs.insert(std::move(id));
            }
            for (auto& id : db.fetchTexts("SELECT entity_id FROM card_entities WHERE card_id = ?", {source.id})) {
                entityIDs.insert(std::move(id));
            }
            sourceIDs.push_back(source.id);
        }
        std::sort(sourceIDs.begin(), sourceIDs.end());
        json::Value lineage = *meta;
        lineage["rollup_source_ids"] = sourceIDs;
        Card rollup = card;
        rollup.meta = writeMetadata(lineage);
        insertRecord(db, rollup);
        for (const auto& id : momentIDs) {
            db.execute("INSERT INTO card_moments(card_id, moment_id) VALUES (?, ?)", {rollup.id, id});
        }
        for (const auto& id : entityIDs) {
            db.execute("INSERT INTO card_entities(card_id, entity_id) VALUES (?, ?)", {rollup.id, id});
        }
        return true;
    });
}

} // namespace vesk::memory
