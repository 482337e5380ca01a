// The memory store's embeddings and vector search. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::storeCardEmbedding(const std::string&, const std::vector<float>&) {
    throw StoreOperationUnavailableError("storeCardEmbedding");
}

void SQLiteMemoryStore::storeEntityEmbedding(const std::string&, const std::vector<float>&) {
    throw StoreOperationUnavailableError("storeEntityEmbedding");
}

std::vector<CardVectorHit> SQLiteMemoryStore::searchCardsByVector(const std::vector<float>&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<kit::CardType>>&) {
    throw StoreOperationUnavailableError("searchCardsByVector");
}

std::vector<EntityVectorHit> SQLiteMemoryStore::searchEntitiesByVector(const std::vector<float>&, int) {
    throw StoreOperationUnavailableError("searchEntitiesByVector");
}

} // namespace vesk::memory
