#pragma once

#include "VeskKit/Records/Entity.h"

#include <string>
#include <vector>

namespace vesk::memory {

/// An entity as memory distillation extracted it from a batch of moments,
/// before it is tied to a stored entity.
struct ExtractedEntity {
    kit::EntityKind kind = kit::EntityKind::topic;
    std::string name;
    std::vector<std::string> aliases;

    bool operator==(const ExtractedEntity&) const = default;
};

} // namespace vesk::memory
