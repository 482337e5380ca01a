// The memory store's entity merge and duplicate candidates. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::mergeEntity(const std::string&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("mergeEntity");
}

std::vector<DuplicateEntityPair> SQLiteMemoryStore::duplicateEntityCandidates(int) {
    throw StoreOperationUnavailableError("duplicateEntityCandidates");
}

} // namespace vesk::memory
