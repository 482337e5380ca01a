// The memory store's roll-ups and dossiers. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

bool SQLiteMemoryStore::insertRollup(const kit::Card&, const std::vector<kit::Card>&) {
    throw StoreOperationUnavailableError("insertRollup");
}

std::optional<DossierSourceSnapshot> SQLiteMemoryStore::dossierSourceSnapshot(const std::string&, int, std::int64_t) {
    throw StoreOperationUnavailableError("dossierSourceSnapshot");
}

bool SQLiteMemoryStore::commitDossier(const std::string&, const std::optional<std::string>&, const DossierSourceSnapshot&, std::int64_t) {
    throw StoreOperationUnavailableError("commitDossier");
}

void SQLiteMemoryStore::deferDossierRetry(const DossierSourceSnapshot&, std::int64_t) {
    throw StoreOperationUnavailableError("deferDossierRetry");
}

std::vector<GraphEvidenceCandidate> SQLiteMemoryStore::graphEvidence(const std::vector<std::string>&, std::int64_t, int, const CardPredicate&) {
    throw StoreOperationUnavailableError("graphEvidence");
}

} // namespace vesk::memory
