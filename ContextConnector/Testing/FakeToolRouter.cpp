#include "ContextConnector/Testing/FakeToolRouter.h"

namespace vesk::connector::testing {

ConnectorToolListResult FakeToolRouter::listTools(const std::optional<std::string>& header, Date) {
    const auto [authentication, lease] = index_->authenticateWithLease(header);
    if (!lease) return {{}, ConnectorCallResult{std::string(ConnectorMessages::badToken), true}};
    ConnectorToolListResult result;
    for (const auto& definition : ConnectorToolDefinition::all()) {
        if (lease->grants.contains(requiredGrant(definition.name))) result.tools.push_back(definition);
    }
    return result;
}

ConnectorCallResult FakeToolRouter::call(const std::string& name, const std::string& inputJSON,
                                         const std::optional<std::string>& header, Date) {
    calls.withLock([&](auto& c) { c.push_back(name + " " + inputJSON); });
    if (!index_->authenticate(header).isAuthenticated()) return {std::string(ConnectorMessages::badToken), true};
    if (!connectorToolNameFromString(name)) return {"Unknown Tavren tool.", true};
    return {"called " + name + " with " + inputJSON, false};
}

} // namespace vesk::connector::testing
