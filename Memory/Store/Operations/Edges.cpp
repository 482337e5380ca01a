// The memory store's edges. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::insertEdge(const kit::Edge&) {
    throw StoreOperationUnavailableError("insertEdge");
}

void SQLiteMemoryStore::endEdge(const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("endEdge");
}

std::vector<kit::Edge> SQLiteMemoryStore::edges(const std::optional<std::int64_t>&, int) {
    throw StoreOperationUnavailableError("edges");
}

std::vector<kit::Edge> SQLiteMemoryStore::edgesTouching(const std::string&, const std::optional<std::int64_t>&) {
    throw StoreOperationUnavailableError("edgesTouching");
}

std::vector<kit::Edge> SQLiteMemoryStore::edgesTouching(const std::string&, const std::optional<std::int64_t>&, int) {
    throw StoreOperationUnavailableError("edgesTouching");
}

} // namespace vesk::memory
