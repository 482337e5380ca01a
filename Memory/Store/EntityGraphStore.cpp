// Default bodies of the entity graph role, for stores that leave these
// operations out.

#include "Memory/Store/EntityGraphStore.h"

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Store/MemoryStoreError.h"

#include <algorithm>
#include <unordered_set>

namespace vesk::memory {

using namespace kit;

void EntityGraphStore::saveObservedEntity(const Entity&, const std::vector<Moment>&, bool,
                                          const std::optional<Entity>&) {
    throw MemoryStoreError::operationUnavailable("saveObservedEntity");
}

std::vector<Entity> EntityGraphStore::entitiesMatching(const std::vector<std::string>& namesOrAliases) const {
    std::vector<Entity> out;
    std::unordered_set<std::string> seen;
    for (const auto& name : namesOrAliases) {
        checkCancellation();
        auto found = entityMatching(name);
        if (found && seen.insert(found->id).second) out.push_back(std::move(*found));
    }
    return out;
}

std::vector<Edge> EntityGraphStore::edgesTouching(const std::string& entityId,
                                                  const std::optional<std::int64_t>& activeAt, int limit) const {
    auto result = edgesTouching(entityId, activeAt);
    const auto keep = static_cast<std::size_t>(std::min(std::max(limit, 0), 64));
    if (result.size() > keep) result.resize(keep);
    return result;
}

std::vector<GraphEvidenceCandidate> EntityGraphStore::graphEvidence(const std::vector<std::string>&, std::int64_t,
                                                                    int, const CardPredicate&) const {
    return {};
}

std::optional<DossierSourceSnapshot> EntityGraphStore::dossierSourceSnapshot(const std::string&, int,
                                                                             std::int64_t) const {
    return std::nullopt;
}

bool EntityGraphStore::commitDossier(const std::string&, const std::optional<std::string>&,
                                     const DossierSourceSnapshot&, std::int64_t) {
    return false;
}

void EntityGraphStore::deferDossierRetry(const DossierSourceSnapshot&, std::int64_t) {}

} // namespace vesk::memory
