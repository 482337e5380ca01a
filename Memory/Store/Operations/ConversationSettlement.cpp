// Settling an accepted conversation request exactly once, and storing a
// finished exchange. Every attempt to settle one request names the same
// messages, so the check for a stored terminal record and its insert share
// one write transaction: of two racing attempts the first inserts and the
// second finds the record.

#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>

namespace vesk::memory {

using namespace kit;

namespace {

[[noreturn]] void invalid() {
    throw ConversationRequestSettlementError(ConversationRequestSettlementError::Case::invalidMessages);
}

} // namespace

std::optional<SettledConversationMessage> SQLiteMemoryStore::settleConversationRequest(
    const std::string& acceptedUserMessageID, const AgentMessage& terminal, const std::optional<AgentMessage>& answer) {
    if (terminal.role != AgentRole::tool || terminal.id == acceptedUserMessageID) invalid();
    if (answer && (answer->role != AgentRole::assistant || answer->threadId != terminal.threadId ||
                   answer->id == terminal.id || answer->id == acceptedUserMessageID)) {
        invalid();
    }

    return writer_->write([&](Database& db) -> std::optional<SettledConversationMessage> {
        auto accepted = fetchRecord<AgentMessage>(db, acceptedUserMessageID);
        if (!accepted || accepted->role != AgentRole::user || accepted->threadId != terminal.threadId) {
            return std::nullopt;
        }
        const std::int64_t at = accepted->ts;

        if (auto stored = fetchRecord<AgentMessage>(db, terminal.id)) {
            if (stored->role != AgentRole::tool || stored->threadId != terminal.threadId) invalid();
            return SettledConversationMessage{*stored, false};
        }
        if (answer) {
            if (auto storedAnswer = fetchRecord<AgentMessage>(db, answer->id)) {
                if (storedAnswer->role != AgentRole::assistant || storedAnswer->threadId != terminal.threadId) {
                    invalid();
                }
            } else {
                AgentMessage placed = *answer;
                placed.ts = at;
                insertRecord(db, placed);
            }
        }
        AgentMessage settled = terminal;
        settled.ts = at;
        insertRecord(db, settled);
        db.execute("UPDATE agent_threads SET last_active_at = max(last_active_at, ?) WHERE id = ?",
                   {at, terminal.threadId});
        refreshConversationIndex(db, terminal.threadId, at);
        return SettledConversationMessage{settled, true};
    });
}

void SQLiteMemoryStore::appendConversationExchange(const AgentMessage& user, const AgentMessage& assistant) {
    writer_->write([&](Database& db) {
        insertRecord(db, user);
        insertRecord(db, assistant);
        const std::int64_t latest = std::max(user.ts, assistant.ts);
        db.execute("UPDATE agent_threads SET last_active_at = max(last_active_at, ?) WHERE id = ?",
                   {latest, user.threadId});
        refreshConversationIndex(db, user.threadId, latest);
    });
}

} // namespace vesk::memory
