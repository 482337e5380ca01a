// The memory store's daily summaries. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::commitDailySummary(const kit::Card&, const std::vector<float>&, const std::string&, const std::vector<kit::Card>&, const std::vector<kit::WorkSession>&) {
    throw MemoryStoreError::operationUnavailable("commitDailySummary");
}

} // namespace vesk::memory
