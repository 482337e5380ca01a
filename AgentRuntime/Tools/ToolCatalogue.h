#pragma once

#include "AgentRuntime/Tools/RiskTier.h"

#include <span>
#include <string>
#include <string_view>

namespace vesk::agent {

/// What the model is shown of one built-in tool, and its tier: the four
/// constant members of the tool, kept here in one place for every built-in
/// tool, including those whose execution comes with a later subsystem.
struct ToolCatalogueEntry {
    std::string name;
    /// The type that executes the tool (for reading; nothing looks it up).
    std::string typeName;
    RiskTier tier = RiskTier::read;
    std::string description;
    /// The JSON Schema text of the input object, exactly as sent.
    std::string inputSchemaJSON;
    /// Whether the application registers the tool at start.
    bool registeredAtStart = true;
};

/// The built-in tool catalogue.
struct ToolCatalogue {
    /// Every entry, in catalogue order.
    static std::span<const ToolCatalogueEntry> entries();
    /// The entry of `name`, or nullptr. (`search_web`'s background variant
    /// belongs to the background runner and has no entry.)
    static const ToolCatalogueEntry* entry(std::string_view name);
};

} // namespace vesk::agent
