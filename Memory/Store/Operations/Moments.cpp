// The memory store's moments and capture batches. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::insertMoments(const std::vector<kit::Moment>&) {
    throw StoreOperationUnavailableError("insertMoments");
}

void SQLiteMemoryStore::insertCaptureBatch(const std::vector<kit::Moment>&, const std::vector<kit::WorkSession>&) {
    throw StoreOperationUnavailableError("insertCaptureBatch");
}

std::int64_t SQLiteMemoryStore::nextMomentSeq() {
    throw StoreOperationUnavailableError("nextMomentSeq");
}

std::vector<kit::Moment> SQLiteMemoryStore::moments(const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("moments");
}

std::vector<kit::Moment> SQLiteMemoryStore::moments(ClosedRange, const std::optional<std::vector<kit::MomentKind>>&) {
    throw StoreOperationUnavailableError("moments");
}

std::vector<kit::Moment> SQLiteMemoryStore::recentMoments(std::int64_t, int) {
    throw StoreOperationUnavailableError("recentMoments");
}

std::vector<kit::Moment> SQLiteMemoryStore::undistilledMoments(std::int64_t, int) {
    throw StoreOperationUnavailableError("undistilledMoments");
}

void SQLiteMemoryStore::markMomentsDistilled(const std::vector<std::string>&, std::int64_t) {
    throw StoreOperationUnavailableError("markMomentsDistilled");
}

} // namespace vesk::memory
