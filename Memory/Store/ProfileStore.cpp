// Default bodies of the profile role, for stores that leave these operations
// out.

#include "Memory/Store/ProfileStore.h"

#include "Memory/Store/MemoryStoreError.h"

namespace vesk::memory {

using namespace kit;

bool ProfileStore::confirmProfileFact(const ProfileFact&, const std::string&, std::int64_t) { return false; }

bool ProfileStore::reviseObservedProfileFact(const ProfileFact&, const ProfileFact&, std::int64_t) { return false; }

ProfileRenderer::Result ProfileStore::renderProfile(std::int64_t, int, const std::string&,
                                                    const std::vector<ProfileCategory>&) const {
    // No rendering here: a store that ranks its facts for a query overrides
    // this (the SQLite store renders its active facts with ProfileRenderer).
    throw MemoryStoreError::operationUnavailable("renderProfile with a query");
}

bool ProfileStore::recordProfileConfirmation(const ProfileConfirmation&, const ProfileFact&) { return false; }

} // namespace vesk::memory
