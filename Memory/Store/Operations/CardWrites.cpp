// The memory store's card writes. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::insertCard(const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("insertCard");
}

void SQLiteMemoryStore::insertCardAtomically(const kit::Card&, const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<float>&) {
    throw StoreOperationUnavailableError("insertCardAtomically");
}

void SQLiteMemoryStore::updateCard(const kit::Card&) {
    throw StoreOperationUnavailableError("updateCard");
}

void SQLiteMemoryStore::deleteCard(const std::string&) {
    throw StoreOperationUnavailableError("deleteCard");
}

} // namespace vesk::memory
