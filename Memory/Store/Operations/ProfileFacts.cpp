// The memory store's profile facts. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::vector<kit::ProfileFact> SQLiteMemoryStore::activeProfileFacts(std::int64_t) {
    throw StoreOperationUnavailableError("activeProfileFacts");
}

void SQLiteMemoryStore::upsertProfileFact(const kit::ProfileFact&) {
    throw StoreOperationUnavailableError("upsertProfileFact");
}

bool SQLiteMemoryStore::confirmProfileFact(const kit::ProfileFact&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("confirmProfileFact");
}

bool SQLiteMemoryStore::reviseObservedProfileFact(const kit::ProfileFact&, const kit::ProfileFact&, std::int64_t) {
    throw StoreOperationUnavailableError("reviseObservedProfileFact");
}

void SQLiteMemoryStore::applyProfileFact(const kit::ProfileFact&, const std::vector<std::string>&, std::int64_t) {
    throw StoreOperationUnavailableError("applyProfileFact");
}

std::string SQLiteMemoryStore::renderProfile(std::int64_t, int) {
    throw StoreOperationUnavailableError("renderProfile");
}

ProfileRenderer::Result SQLiteMemoryStore::renderProfile(std::int64_t, int, const std::string&, const std::vector<kit::ProfileCategory>&) {
    throw StoreOperationUnavailableError("renderProfile");
}

void SQLiteMemoryStore::retireProfileFact(const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("retireProfileFact");
}

std::vector<kit::Card> SQLiteMemoryStore::evidenceCards(const std::string&) {
    throw StoreOperationUnavailableError("evidenceCards");
}

} // namespace vesk::memory
