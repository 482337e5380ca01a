#pragma once

#include "VeskKit/Records/Entity.h"

#include <cstdint>
#include <string_view>

namespace vesk::memory::DossierMaintenance {

/// The number stored under `key` in the entity's meta object: a fraction is
/// truncated, a Boolean reads as 1 or 0; 0 when the meta is absent, not an
/// object, lacks the key or holds anything else there. The consolidator reads
/// the retry keys of DossierMetadataKeys through it.
std::int64_t value(std::string_view key, const kit::Entity& entity);

} // namespace vesk::memory::DossierMaintenance
