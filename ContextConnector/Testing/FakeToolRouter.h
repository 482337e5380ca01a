#pragma once

#include "Base/Concurrency/Guarded.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Server/ConnectorToolRouting.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::connector::testing {

/// Authorises by the shared index (as the real router does), lists the tools
/// of the caller's grants and echoes calls.
class FakeToolRouter final : public ConnectorToolRouting {
public:
    explicit FakeToolRouter(std::shared_ptr<ConnectorAuthorizationIndex> index) : index_(std::move(index)) {}

    ConnectorToolListResult listTools(const std::optional<std::string>& header, Date now) override;
    ConnectorCallResult call(const std::string& name, const std::string& inputJSON,
                             const std::optional<std::string>& header, Date now) override;

    Guarded<std::vector<std::string>> calls;

private:
    std::shared_ptr<ConnectorAuthorizationIndex> index_;
};

} // namespace vesk::connector::testing
