// The memory store's task cards and open task title claims. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::vector<kit::Card> SQLiteMemoryStore::taskCards(int) {
    throw StoreOperationUnavailableError("taskCards");
}

bool SQLiteMemoryStore::claimOpenTaskTitle(const std::string&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("claimOpenTaskTitle");
}

void SQLiteMemoryStore::releaseOpenTaskTitle(const std::string&) {
    throw StoreOperationUnavailableError("releaseOpenTaskTitle");
}

std::int64_t SQLiteMemoryStore::reconcileOpenTaskTitles() {
    throw StoreOperationUnavailableError("reconcileOpenTaskTitles");
}

} // namespace vesk::memory
