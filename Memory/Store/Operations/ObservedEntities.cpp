// The memory store's observed entities. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::saveObservedEntity(const kit::Entity&, const std::vector<kit::Moment>&, bool, const std::optional<kit::Entity>&) {
    throw StoreOperationUnavailableError("saveObservedEntity");
}

} // namespace vesk::memory
