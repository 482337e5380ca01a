#pragma once

#include "Base/Time/Date.h"
#include "ContextConnector/Guards/ConnectorGuards.h"
#include "ContextConnector/Records/ConnectorRecords.h"

#include <optional>
#include <string>

namespace vesk::connector {

/// What the MCP server asks of the connector's tool router
/// (`ConnectorToolRouter` in Router/, or a fake in tests). Both operations
/// authenticate and authorise the caller from the raw Authorization header
/// themselves, audit, and never fail: a refusal is a result with an error
/// text. Called from request threads, several at once.
class ConnectorToolRouting {
public:
    virtual ~ConnectorToolRouting() = default;

    /// The tools the caller may see, in definition order; when refused, no
    /// tools and the refusal text as an error result.
    virtual ConnectorToolListResult listTools(const std::optional<std::string>& authorizationHeader, Date now) = 0;

    /// Runs one tool with its arguments as JSON object text. An unknown tool
    /// name answers "Unknown Tavren tool." as an error result.
    virtual ConnectorCallResult call(const std::string& name, const std::string& inputJSON,
                                     const std::optional<std::string>& authorizationHeader, Date now) = 0;
};

} // namespace vesk::connector
