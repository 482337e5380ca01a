// The memory store's card supersession and claim-key lookups. A superseded
// row stays as history and names the card that replaced it.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::size_t kSupersedeChunk = 400;

} // namespace

std::optional<kit::Card> SQLiteMemoryStore::exactActiveCard(const std::string& title, const std::string& body) const {
    return writer_->read([&](Database& db) -> std::optional<Card> {
        auto rows = fetchRecords<Card>(db,
                                       "WHERE title = ? AND body = ? AND deleted_at IS NULL AND superseded_by IS "
                                       "NULL AND " +
                                           currentCardEvidenceSQL(nowMillis()) + " LIMIT 1",
                                       {title, body});
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

void SQLiteMemoryStore::supersedeCard(const std::string& oldId, const kit::Card& replacement,
                                      const std::vector<std::string>& momentIds,
                                      const std::vector<std::string>& entityIds) {
    const auto fence = ObservedSourceFence::moments().get();
    writer_->write([&](Database& db) {
        ObservedSourceFence::validate(fence, db);
        Card card = replacement;
        if (fence) card.meta = identityCheckedMetadata(card, entityIds, db);
        // A replacement drawn under a corrected identity goes behind the old
        // card as history; the old card stays current.
        const bool invalidated = isIdentityInvalidated(card);
        if (invalidated) card.supersededBy = oldId;
        insertRecord(db, card);
        if (!invalidated) db.execute("UPDATE cards SET superseded_by = ? WHERE id = ?", {card.id, oldId});
        for (const auto& momentId : momentIds) {
            db.execute("INSERT OR IGNORE INTO card_moments (card_id, moment_id) VALUES (?, ?)", {card.id, momentId});
        }
        for (const auto& entityId : entityIds) {
            db.execute("INSERT OR IGNORE INTO card_entities (card_id, entity_id) VALUES (?, ?)", {card.id, entityId});
        }
        if (!invalidated) invalidateCardDerivations({oldId}, card.createdAt, false, db);
        invalidateDossiers(entityIds, db);
    });
}

std::optional<kit::Card> SQLiteMemoryStore::currentCardForClaim(const std::string& claimKey) const {
    return writer_->read([&](Database& db) -> std::optional<Card> {
        auto rows = fetchRecords<Card>(db,
                                       "WHERE claim_key = ? AND superseded_by IS NULL AND deleted_at IS NULL AND " +
                                           currentCardEvidenceSQL(nowMillis()) +
                                           " ORDER BY occurred_at DESC, created_at DESC LIMIT 1",
                                       {claimKey});
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

void SQLiteMemoryStore::supersedeCards(const std::vector<std::string>& ids, const std::string& by) {
    // The survivor never supersedes itself: pointing it at itself would take
    // a merged group out of memory altogether.
    std::vector<std::string> superseded;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(superseded), [&](const auto& id) { return id != by; });
    if (superseded.empty()) return;
    writer_->write([&](Database& db) {
        auto survivor = fetchRecord<Card>(db, by);
        const std::int64_t at = survivor ? survivor->createdAt : nowMillis();
        invalidateCardDerivations(superseded, at, false, db);
        for (std::size_t start = 0; start < superseded.size(); start += kSupersedeChunk) {
            const std::size_t count = std::min(kSupersedeChunk, superseded.size() - start);
            StatementArguments arguments{by};
            for (std::size_t i = 0; i < count; ++i) arguments.emplace_back(superseded[start + i]);
            db.execute("UPDATE cards SET superseded_by = ? WHERE id IN (" + placeholders(count) + ")", arguments);
        }
    });
}

} // namespace vesk::memory
