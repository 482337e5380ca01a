// The memory store's derived card identities. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::claimDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("claimDerivedCardIdentity");
}

void SQLiteMemoryStore::finishDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("finishDerivedCardIdentity");
}

} // namespace vesk::memory
