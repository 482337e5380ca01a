// The memory store's profile confirmations. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::recordProfileConfirmation(const kit::ProfileConfirmation&) {
    throw StoreOperationUnavailableError("recordProfileConfirmation");
}

bool SQLiteMemoryStore::recordProfileConfirmation(const kit::ProfileConfirmation&, const kit::ProfileFact&) {
    throw StoreOperationUnavailableError("recordProfileConfirmation");
}

std::optional<kit::ProfileConfirmation> SQLiteMemoryStore::pendingProfileConfirmation() {
    throw StoreOperationUnavailableError("pendingProfileConfirmation");
}

void SQLiteMemoryStore::resolveProfileConfirmation(const std::string&, kit::ProfileConfirmation::Resolution, std::int64_t) {
    throw StoreOperationUnavailableError("resolveProfileConfirmation");
}

} // namespace vesk::memory
