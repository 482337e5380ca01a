// The memory store's card supersession and claim keys. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<kit::Card> SQLiteMemoryStore::exactActiveCard(const std::string&, const std::string&) {
    throw StoreOperationUnavailableError("exactActiveCard");
}

void SQLiteMemoryStore::supersedeCard(const std::string&, const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("supersedeCard");
}

std::optional<kit::Card> SQLiteMemoryStore::currentCardForClaim(const std::string&) {
    throw StoreOperationUnavailableError("currentCardForClaim");
}

void SQLiteMemoryStore::supersedeCards(const std::vector<std::string>&, const std::string&) {
    throw StoreOperationUnavailableError("supersedeCards");
}

} // namespace vesk::memory
