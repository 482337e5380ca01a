// The memory store's derived card identities: one row per identity so that
// a card derived from the same material is written once, and a claim left
// behind by a failed write is taken over by the next claimant.

#include "Base/Text/Whitespace.h"
#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::claimDerivedCardIdentity(const std::string& identity, const std::string& cardId,
                                                 std::int64_t at) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(identity);
    if (trimmed.empty() || cardId.empty()) return false;
    return writer_->write([&](Database& db) {
        struct Claim {
            std::string cardId;
            bool completed;
        };
        auto row = db.fetchOne("SELECT card_id, completed_at FROM derived_card_identities WHERE identity = ?",
                               {trimmed},
                               [](const Row& r) { return Claim{r.text("card_id"), !r.isNull("completed_at")}; });
        if (!row) {
            db.execute("INSERT INTO derived_card_identities (identity, card_id, claimed_at) VALUES (?, ?, ?)",
                       {trimmed, cardId, at});
            return true;
        }
        if (row->completed) return false;
        const bool written =
            db.fetchInt64("SELECT EXISTS (SELECT 1 FROM cards WHERE id = ? AND deleted_at IS NULL)", {row->cardId}) !=
            0;
        if (!written) {
            db.execute("UPDATE derived_card_identities SET card_id = ?, claimed_at = ? WHERE identity = ?",
                       {cardId, at, trimmed});
            return true;
        }
        db.execute("UPDATE derived_card_identities SET completed_at = ? WHERE identity = ?", {at, trimmed});
        return false;
    });
}

void SQLiteMemoryStore::finishDerivedCardIdentity(const std::string& identity, const std::string& cardId,
                                                  std::int64_t at) {
    writer_->write([&](Database& db) {
        db.execute(
            "UPDATE derived_card_identities SET completed_at = ? WHERE identity = ? AND card_id = ? AND "
            "completed_at IS NULL",
            {at, identity, cardId});
    });
}

} // namespace vesk::memory
