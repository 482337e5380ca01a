// The memory store's conversation request settlement. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<SettledConversationMessage> SQLiteMemoryStore::settleConversationRequest(const std::string&, const kit::AgentMessage&, const std::optional<kit::AgentMessage>&) {
    throw StoreOperationUnavailableError("settleConversationRequest");
}

void SQLiteMemoryStore::appendConversationExchange(const kit::AgentMessage&, const kit::AgentMessage&) {
    throw StoreOperationUnavailableError("appendConversationExchange");
}

} // namespace vesk::memory
