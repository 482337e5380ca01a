// Knowledge import bookkeeping: one row per imported file, and one item per
// card, profile fact or entity an import wrote, stored in the same
// transaction as the write itself, so an undo can remove what the import
// added and restore what it replaced.

#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

void recordItem(Database& db, const std::string& importId, std::string_view kind, const std::string& itemId,
                std::string_view action, const std::optional<std::string>& previousId = std::nullopt,
                const std::optional<std::int64_t>& previousValidTo = std::nullopt) {
    db.execute("INSERT INTO knowledge_import_items (import_id, item_kind, item_id, action, previous_item_id, "
               "previous_valid_to) VALUES (?, ?, ?, ?, ?, ?)",
               {importId, kind, itemId, action, previousId, previousValidTo});
}

void linkEntities(Database& db, const std::string& cardId, const std::vector<std::string>& entityIds) {
    for (const auto& id : std::set<std::string>(entityIds.begin(), entityIds.end())) {
        db.execute("INSERT OR IGNORE INTO card_entities (card_id, entity_id) VALUES (?, ?)", {cardId, id});
    }
}

} // namespace

std::optional<KnowledgeImportRecord> SQLiteMemoryStore::completedKnowledgeImport(const std::string& contentHash) const {
    return writer_->read([&](Database& db) {
        return db.fetchOne("SELECT * FROM knowledge_imports WHERE content_hash = ? AND status = 'completed' "
                           "ORDER BY completed_at DESC LIMIT 1",
                           {contentHash}, decodeRecord<KnowledgeImportRecord>);
    });
}

void SQLiteMemoryStore::saveKnowledgeImport(const KnowledgeImportRecord& record) {
    writer_->write([&](Database& db) { saveRecord(db, record); });
}

std::vector<KnowledgeImportRecord> SQLiteMemoryStore::recentKnowledgeImports(int limit) const {
    return writer_->read([&](Database& db) {
        return fetchRecords<KnowledgeImportRecord>(db, "ORDER BY started_at DESC LIMIT ?",
                                                   {std::int64_t{std::max(limit, 0)}});
    });
}

void SQLiteMemoryStore::insertImportedCard(const Card& card, const std::string& importId,
                                           const std::vector<std::string>& entityIds) {
    writer_->write([&](Database& db) {
        insertRecord(db, card);
        linkEntities(db, card.id, entityIds);
        if (!card.supersededBy && !card.deletedAt) invalidateDossiers(entityIds, db);
        recordItem(db, importId, "card", card.id, "insert");
    });
}

void SQLiteMemoryStore::supersedeImportedCard(const std::string& oldId, const Card& replacement,
                                              const std::string& importId, const std::vector<std::string>& entityIds) {
    writer_->write([&](Database& db) {
        insertRecord(db, replacement);
        db.execute("UPDATE cards SET superseded_by = ? WHERE id = ? AND deleted_at IS NULL", {replacement.id, oldId});
        linkEntities(db, replacement.id, entityIds);
        invalidateCardDerivations({oldId}, replacement.createdAt, false, db);
        invalidateDossiers(entityIds, db);
        recordItem(db, importId, "card", replacement.id, "update", oldId);
    });
}

void SQLiteMemoryStore::insertImportedProfileFact(const ProfileFact& fact, const std::string& importId) {
    writer_->write([&](Database& db) {
        insertRecord(db, fact);
        recordItem(db, importId, "profile", fact.id, "insert");
    });
}

void SQLiteMemoryStore::replaceImportedProfileFact(const std::string& oldId, const ProfileFact& replacement,
                                                   const std::string& importId, std::int64_t at) {
    writer_->write([&](Database& db) {
        auto old = fetchRecord<ProfileFact>(db, oldId);
        if (!old) {
            insertRecord(db, replacement);
            recordItem(db, importId, "profile", replacement.id, "insert");
            return;
        }
        const auto previousValidTo = old->validTo;
        old->validTo = at;
        updateRecord(db, *old);
        invalidateProfileDerivations({oldId}, db);
        insertRecord(db, replacement);
        recordItem(db, importId, "profile", replacement.id, "update", oldId, previousValidTo);
    });
}

void SQLiteMemoryStore::insertImportedEntity(const Entity& entity, const std::string& importId) {
    writer_->write([&](Database& db) {
        insertRecord(db, entity);
        rebuildEntityLookup(entity, db);
        recordItem(db, importId, "entity", entity.id, "insert");
    });
}

KnowledgeImportUndoReport SQLiteMemoryStore::undoKnowledgeImports(const std::vector<std::string>& ids) {
    KnowledgeImportUndoReport report;
    if (ids.empty()) return report;
    return writer_->write([&](Database& db) {
        struct Item {
            std::string kind;
            std::string id;
            std::string action;
            std::optional<std::string> previousId;
            std::optional<std::int64_t> previousValidTo;
        };
        for (const auto& importId : ids) {
            auto items = db.fetchAll(
                "SELECT item_kind, item_id, action, previous_item_id, previous_valid_to FROM knowledge_import_items "
                "WHERE import_id = ? ORDER BY CASE item_kind WHEN 'card' THEN 1 WHEN 'profile' THEN 2 ELSE 3 END",
                {importId}, [](const Row& row) {
                    return Item{row.text("item_kind"), row.text("item_id"), row.text("action"),
                                row.optionalText("previous_item_id"), row.optionalInt64("previous_valid_to")};
                });
            for (const auto& item : items) {
                const bool replaced = item.action == "update" && item.previousId;
                if (item.kind == "card") {
                    invalidateCardDerivations({item.id}, nowMillis(), true, db);
                    if (replaced) {
                        db.execute("UPDATE cards SET superseded_by = NULL WHERE id = ? AND superseded_by = ?",
                                   {*item.previousId, item.id});
                        invalidateDossiers(
                            db.fetchTexts("SELECT entity_id FROM card_entities WHERE card_id = ?", {*item.previousId}),
                            db);
                        ++report.restoredMemories;
                    }
                    db.execute("DELETE FROM cards WHERE id = ?", {item.id});
                    ++report.removedMemories;
                } else if (item.kind == "profile") {
                    db.execute("DELETE FROM profile_facts WHERE id = ?", {item.id});
                    ++report.removedProfileFacts;
                    if (replaced) {
                        db.execute("UPDATE profile_facts SET valid_to = ? WHERE id = ?",
                                   {item.previousValidTo, *item.previousId});
                        ++report.restoredProfileFacts;
                    }
                } else if (item.kind == "entity") {
                    db.execute("DELETE FROM entities WHERE id = ? AND NOT EXISTS (SELECT 1 FROM card_entities "
                               "WHERE entity_id = ?) AND NOT EXISTS (SELECT 1 FROM edges WHERE src = ? OR dst = ?)",
                               {item.id, item.id, item.id, item.id});
                }
            }
            db.execute("UPDATE knowledge_imports SET status = ?, completed_at = ? WHERE id = ?",
                       {"undone", nowMillis(), importId});
        }
        return report;
    });
}

} // namespace vesk::memory
