// The memory store's distillation batch leases. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<DistillationBatchLease> SQLiteMemoryStore::claimDistillationBatch(const std::vector<std::string>&, const std::string&, std::int64_t, std::int64_t, const std::string&) {
    throw StoreOperationUnavailableError("claimDistillationBatch");
}

void SQLiteMemoryStore::finishDistillationBatch(const DistillationBatchLease&, std::int64_t) {
    throw StoreOperationUnavailableError("finishDistillationBatch");
}

void SQLiteMemoryStore::releaseDistillationBatch(const DistillationBatchLease&) {
    throw StoreOperationUnavailableError("releaseDistillationBatch");
}

} // namespace vesk::memory
