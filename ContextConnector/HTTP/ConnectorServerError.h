#pragma once

#include "Base/Core/Error.h"

#include <string_view>
#include <utility>

namespace vesk::connector {

/// The cases of ConnectorServerError.
enum class ConnectorServerErrorCase { noAvailablePort, connectorDisabled, startupCancelled, listenerStartTimedOut };

inline constexpr std::pair<ConnectorServerErrorCase, std::string_view> kConnectorServerErrorCaseRaw[] = {
    {ConnectorServerErrorCase::noAvailablePort, "noAvailablePort"},
    {ConnectorServerErrorCase::connectorDisabled, "connectorDisabled"},
    {ConnectorServerErrorCase::startupCancelled, "startupCancelled"},
    {ConnectorServerErrorCase::listenerStartTimedOut, "listenerStartTimedOut"},
};

constexpr std::string_view toString(ConnectorServerErrorCase errorCase) {
    return rawCode(kConnectorServerErrorCaseRaw, errorCase);
}

/// Failures of the loopback listener and the server that owns it; `what()`
/// is the case's fixed description. Equal when their cases are.
class ConnectorServerError : public CaseError<ConnectorServerErrorCase> {
public:
    explicit ConnectorServerError(Case errorCase);
    friend bool operator==(const ConnectorServerError& a, const ConnectorServerError& b) noexcept {
        return a.errorCase() == b.errorCase();
    }
};

} // namespace vesk::connector
