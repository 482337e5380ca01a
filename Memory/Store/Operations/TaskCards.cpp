// The memory store's task cards and open task title claims: at most one open
// task card holds each normalised title, kept in `task_title_claims`.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Records/TaskState.h"

#include <map>

namespace vesk::memory {

using namespace kit;

namespace {

bool isOpenTask(const Card& card) {
    return TaskState::isManagedMetadata(card.meta) && taskState(card).status == TaskStatus::open;
}

} // namespace

std::vector<kit::Card> SQLiteMemoryStore::taskCards(int limit) const {
    if (limit <= 0) return {};
    return writer_->read([&](Database& db) {
        const auto rows = fetchRecords<Card>(db,
                                             "WHERE type = 'task' AND deleted_at IS NULL AND superseded_by IS NULL "
                                             "AND " +
                                                 currentCardEvidenceSQL(nowMillis()) +
                                                 " AND meta IS NOT NULL ORDER BY occurred_at DESC");
        std::vector<Card> kept;
        for (const auto& card : rows) {
            if (!TaskState::isManagedMetadata(card.meta)) continue;
            kept.push_back(card);
            if (kept.size() == static_cast<std::size_t>(limit)) break;
        }
        return kept;
    });
}

bool SQLiteMemoryStore::claimTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at,
                                       Database& db) {
    const std::string key = TaskTitleKey::normalize(title);
    if (key.empty()) return false;
    auto holder = db.fetchOne("SELECT card_id FROM task_title_claims WHERE title_key = ?", {key},
                              [](const Row& row) { return row.optionalTextAt(0); });
    if (holder) {
        if (*holder == cardId) return true;
        std::optional<Card> card;
        if (*holder) card = fetchRecord<Card>(db, **holder);
        const bool stillHolds = card && !card->deletedAt && !card->supersededBy && card->type == CardType::task &&
                                isOpenTask(*card);
        if (stillHolds) return false;
        db.execute("DELETE FROM task_title_claims WHERE title_key = ?", {key});
    }
    db.execute("INSERT INTO task_title_claims (title_key, card_id, claimed_at) VALUES (?, ?, ?)", {key, cardId, at});
    return true;
}

bool SQLiteMemoryStore::claimOpenTaskTitle(const std::string& title, const std::string& cardId, std::int64_t at) {
    if (TaskTitleKey::normalize(title).empty()) return false;
    return writer_->write([&](Database& db) { return claimTaskTitle(title, cardId, at, db); });
}

bool SQLiteMemoryStore::insertOpenTaskCard(const kit::Card& card, const std::vector<float>& embedding,
                                           std::int64_t at) {
    if (TaskTitleKey::normalize(card.title).empty()) return false;
    return writer_->write([&](Database& db) {
        if (!claimTaskTitle(card.title, card.id, at, db)) return false;
        insertCardRows(card, {}, {}, embedding, db);
        return true;
    });
}

void SQLiteMemoryStore::releaseOpenTaskTitle(const std::string& cardId) {
    writer_->write([&](Database& db) { db.execute("DELETE FROM task_title_claims WHERE card_id = ?", {cardId}); });
}

std::int64_t SQLiteMemoryStore::reconcileOpenTaskTitles() {
    return writer_->write([&](Database& db) {
        const auto rows = fetchRecords<Card>(
            db, "WHERE type = 'task' AND deleted_at IS NULL AND superseded_by IS NULL AND meta IS NOT NULL "
                "ORDER BY created_at ASC");
        std::map<std::string, const Card*> winners;
        std::vector<std::pair<const Card*, const Card*>> duplicates;  // (duplicate, winner)
        for (const auto& card : rows) {
            if (!isOpenTask(card)) continue;
            const std::string key = TaskTitleKey::normalize(card.title);
            if (key.empty()) continue;
            auto [it, inserted] = winners.emplace(key, &card);
            if (!inserted) duplicates.emplace_back(&card, it->second);
        }
        for (const auto& [duplicate, winner] : duplicates) {
            invalidateCardDerivations({duplicate->id}, winner->createdAt, false, db);
            db.execute("UPDATE cards SET superseded_by = ? WHERE id = ?", {winner->id, duplicate->id});
        }
        db.execute("DELETE FROM task_title_claims");
        for (const auto& [key, winner] : winners) {
            db.execute("INSERT INTO task_title_claims (title_key, card_id, claimed_at) VALUES (?, ?, ?)",
                       {key, winner->id, winner->createdAt});
        }
        return static_cast<std::int64_t>(duplicates.size());
    });
}

} // namespace vesk::memory
