#pragma once

#include "ContextConnector/Records/ConnectorRecords.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::connector {

/// The five tools the connector offers.
enum class ConnectorToolName { getProfile, searchMemory, getPersonOrProject, getRecentActivity, saveNote };

inline constexpr std::array<ConnectorToolName, 5> kAllConnectorToolNames = {
    ConnectorToolName::getProfile, ConnectorToolName::searchMemory, ConnectorToolName::getPersonOrProject,
    ConnectorToolName::getRecentActivity, ConnectorToolName::saveNote};

std::string_view toString(ConnectorToolName name);
/// Exactly one of the five raw values (case-sensitive); none otherwise.
std::optional<ConnectorToolName> connectorToolNameFromString(std::string_view raw);
/// The one grant the tool needs.
ConnectorGrant requiredGrant(ConnectorToolName name);

/// What the connector advertises for one tool; the input schema is compact
/// JSON Schema text.
struct ConnectorToolDefinition {
    ConnectorToolName name = ConnectorToolName::getProfile;
    std::string description;
    std::string inputSchemaJSON;
    bool isReadOnly = true;

    bool operator==(const ConnectorToolDefinition&) const = default;

    /// The five definitions, in the order of the tool names.
    static const std::vector<ConnectorToolDefinition>& all();
};

} // namespace vesk::connector
