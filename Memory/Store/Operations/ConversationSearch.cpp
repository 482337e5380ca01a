// The memory store's conversation search. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::vector<ConversationSearchHit> SQLiteMemoryStore::searchConversations(const std::string&, const std::optional<std::string>&, int) {
    throw StoreOperationUnavailableError("searchConversations");
}

} // namespace vesk::memory
