// The memory store's entities and name lookup. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::insertEntity(const kit::Entity&) {
    throw StoreOperationUnavailableError("insertEntity");
}

void SQLiteMemoryStore::updateEntity(const kit::Entity&) {
    throw StoreOperationUnavailableError("updateEntity");
}

std::optional<kit::Entity> SQLiteMemoryStore::entity(const std::string&) {
    throw StoreOperationUnavailableError("entity");
}

std::vector<kit::Entity> SQLiteMemoryStore::entities(const std::optional<kit::EntityKind>&) {
    throw StoreOperationUnavailableError("entities");
}

std::optional<kit::Entity> SQLiteMemoryStore::entityMatching(const std::string&) {
    throw StoreOperationUnavailableError("entityMatching");
}

std::vector<kit::Entity> SQLiteMemoryStore::entitiesMatching(const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("entitiesMatching");
}

std::vector<kit::Entity> SQLiteMemoryStore::entityCandidates(const std::string&) {
    throw StoreOperationUnavailableError("entityCandidates");
}

} // namespace vesk::memory
