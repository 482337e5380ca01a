// The memory store's card writes. Each write keeps what was derived from
// cards consistent in the same transaction: links, dossiers, profile facts,
// edges and roll-ups, and the fence of a distillation run still working on
// the card's moments.

#include "Memory/Knowledge/VectorCoding.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

namespace {

void linkCard(Database& db, const std::string& cardId, const std::vector<std::string>& momentIds,
              const std::vector<std::string>& entityIds) {
    for (const auto& momentId : momentIds) {
        db.execute("INSERT OR IGNORE INTO card_moments (card_id, moment_id) VALUES (?, ?)", {cardId, momentId});
    }
    for (const auto& entityId : entityIds) {
        db.execute("INSERT OR IGNORE INTO card_entities (card_id, entity_id) VALUES (?, ?)", {cardId, entityId});
    }
}

/// Whether a change between the stored and the new card touches what was
/// derived from it (as opposed to importance, pinning, session or creation).
bool contentChanged(const Card& stored, const Card& updated) {
    return stored.title != updated.title || stored.body != updated.body || stored.occurredAt != updated.occurredAt ||
           stored.type != updated.type || stored.source != updated.source || stored.claimKey != updated.claimKey ||
           stored.supersededBy != updated.supersededBy || stored.deletedAt != updated.deletedAt ||
           stored.meta != updated.meta;
}

} // namespace

void SQLiteMemoryStore::insertCard(const kit::Card& card, const std::vector<std::string>& momentIds,
                                   const std::vector<std::string>& entityIds) {
    const auto fence = ObservedSourceFence::moments().get();
    writer_->write([&](Database& db) {
        ObservedSourceFence::validate(fence, db);
        Card stored = card;
        if (fence) stored.meta = identityCheckedMetadata(stored, entityIds, db);
        insertRecord(db, stored);
        linkCard(db, stored.id, momentIds, entityIds);
        if (!stored.supersededBy && !stored.deletedAt) invalidateDossiers(entityIds, db);
    });
}

void SQLiteMemoryStore::insertCardAtomically(const kit::Card& card, const std::vector<std::string>& momentIds,
                                             const std::vector<std::string>& entityIds,
                                             const std::vector<float>& embedding) {
    writer_->write([&](Database& db) { insertCardRows(card, momentIds, entityIds, embedding, db); });
}

void SQLiteMemoryStore::insertCardRows(const kit::Card& card, const std::vector<std::string>& momentIds,
                                       const std::vector<std::string>& entityIds, const std::vector<float>& embedding,
                                       Database& db) {
    insertRecord(db, card);
    linkCard(db, card.id, momentIds, entityIds);
    if (!embedding.empty()) {
        db.execute("INSERT INTO card_vectors (card_id, embedding, dims) VALUES (?, ?, ?)",
                   {card.id, VectorCoding::encode(embedding), static_cast<std::int64_t>(embedding.size())});
    }
    if (!card.supersededBy && !card.deletedAt) invalidateDossiers(entityIds, db);
}

void SQLiteMemoryStore::updateCard(const kit::Card& card) {
    const bool fenced = ObservedSourceFence::moments().get().has_value();
    writer_->write([&](Database& db) {
        auto stored = fetchRecord<Card>(db, card.id);
        updateRecord(db, card);  // not found: RecordNotFoundError, nothing invalidated
        if (!stored || !contentChanged(*stored, card)) return;
        const std::int64_t now = nowMillis();
        if (!fenced) ObservedSourceFence::invalidatePendingSource(card.id, now, db);
        invalidateCardDerivations({card.id}, now, false, db);
    });
}

void SQLiteMemoryStore::deleteCard(const std::string& id) {
    writer_->write([&](Database& db) { deleteCard(id, nowMillis(), db); });
}

void SQLiteMemoryStore::deleteCard(const std::string& id, std::int64_t at, Database& db) {
    ObservedSourceFence::invalidatePendingSource(id, at, db);
    invalidateCardDerivations({id}, at, true, db);
    db.execute("DELETE FROM task_title_claims WHERE card_id = ?", {id});
    db.execute("DELETE FROM derived_card_identities WHERE card_id = ?", {id});
    db.execute("DELETE FROM cards WHERE id = ?", {id});
}

} // namespace vesk::memory
