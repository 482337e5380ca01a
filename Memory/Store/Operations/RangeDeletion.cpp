// The memory store's range deletion. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

RangeDeletionReport SQLiteMemoryStore::deleteRange(ClosedRange) {
    throw StoreOperationUnavailableError("deleteRange");
}

AttachmentPaths SQLiteMemoryStore::deletionAttachmentPaths(ClosedRange) {
    throw StoreOperationUnavailableError("deletionAttachmentPaths");
}

} // namespace vesk::memory
