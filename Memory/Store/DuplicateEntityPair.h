#pragma once

#include "VeskKit/Records/Entity.h"

#include <string>

namespace vesk::memory {

/// Two live entities that look like one, as the store's duplicate search
/// reports them, with the reason it found ("shares a name or alias", "same
/// person name in a different form").
struct DuplicateEntityPair {
    kit::Entity a;
    kit::Entity b;
    std::string reason;

    /// `a`'s identifier, "|", `b`'s identifier.
    std::string id() const { return a.id + "|" + b.id; }

    bool operator==(const DuplicateEntityPair&) const = default;
};

} // namespace vesk::memory
