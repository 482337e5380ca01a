// The memory store's full-text search. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::vector<CardSearchHit> SQLiteMemoryStore::searchCardsFTS(const std::string&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<kit::CardType>>&) {
    throw StoreOperationUnavailableError("searchCardsFTS");
}

std::vector<CardSearchHit> SQLiteMemoryStore::searchHistoricalCardsFTS(const std::string&, int, const std::optional<ClosedRange>&, const std::optional<std::vector<kit::CardType>>&) {
    throw StoreOperationUnavailableError("searchHistoricalCardsFTS");
}

std::vector<MomentSearchHit> SQLiteMemoryStore::searchMomentsFTS(const std::string&, const std::optional<ClosedRange>&, int) {
    throw StoreOperationUnavailableError("searchMomentsFTS");
}

std::vector<MomentSearchHit> SQLiteMemoryStore::searchPendingMomentsFTS(const std::string&, ClosedRange, int) {
    throw StoreOperationUnavailableError("searchPendingMomentsFTS");
}

} // namespace vesk::memory
