#pragma once

#include "Base/Time/Clock.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Guards/ConnectorGuards.h"
#include "ContextConnector/MCP/MCPServer.h"
#include "ContextConnector/Server/ConnectorToolRouting.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::connector {

class LoopbackHTTPListener;

/// The connector's running MCP service. `start()` brings up, on the first
/// free loopback port of `preferredPorts`, the MCP server over the tool
/// router, its stateless transport with the connector's request validation,
/// the MCP HTTP handler and a loopback listener, and returns the port;
/// `stop()` tears them down.
///
/// A start carries the lifecycle generation it began under and a lease of
/// the runtime gate, checks both after every step, and undoes what it built
/// when either has moved on. Only one start runs at a time; callers of
/// `start()` meanwhile wait for its outcome. Safe from any thread.
class ConnectorMCPServer {
public:
    static const std::vector<std::int64_t>& preferredPorts();

    static constexpr std::string_view serverName = "orvane";
    static constexpr std::string_view serverTitle = "Ask Tavren Context Connector";
    static constexpr std::string_view serverVersion = "1.0.0";
    static constexpr std::string_view instructions =
        "Read only the memory scopes the user granted. Save a note only after an explicit request.";

    /// Test seams: the ports to try (default `preferredPorts()`) and the
    /// clock of listeners, handlers and trace events.
    struct Options {
        std::vector<std::int64_t> ports;
        std::shared_ptr<const Clock> clock;
    };
    static Options defaultOptions() { return {preferredPorts(), SystemClock::shared()}; }

    ConnectorMCPServer(std::shared_ptr<ConnectorToolRouting> router,
                       std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex,
                       std::shared_ptr<ConnectorRuntimeGate> runtimeGate, ConnectorDenialCallback denied,
                       std::function<void()> beforeListenerStart = {}, Options options = defaultOptions());
    ~ConnectorMCPServer();
    ConnectorMCPServer(const ConnectorMCPServer&) = delete;
    ConnectorMCPServer& operator=(const ConnectorMCPServer&) = delete;

    std::optional<std::int64_t> port() const;
    /// The bound port. Throws ConnectorServerError (connectorDisabled,
    /// startupCancelled) or the error of the last port tried.
    std::int64_t start();
    void stop();

    /// The MCP server with the connector's identity and its tools/list and
    /// tools/call handlers over `router`.
    static std::shared_ptr<mcp::MCPServer> makeServer(std::shared_ptr<ConnectorToolRouting> router,
                                                      std::shared_ptr<const Clock> clock);
    /// `makeServer`, started on `transport`, with the connector's initialize
    /// handler (which asks the router first, so a refused token cannot even
    /// initialise).
    static std::shared_ptr<mcp::MCPServer> startServer(std::shared_ptr<ConnectorToolRouting> router,
                                                       mcp::StatelessHTTPServerTransport& transport,
                                                       std::shared_ptr<const Clock> clock);

private:
    struct Running;
    struct StartOutcome {
        std::optional<std::int64_t> port;
        std::exception_ptr error;
    };

    std::int64_t performStart(std::uint64_t generation, std::uint64_t lease);
    bool isCurrent(std::uint64_t generation, std::uint64_t lease) const;
    void trace(std::string_view title, std::optional<std::string> detail) const;

    std::shared_ptr<ConnectorToolRouting> router_;
    std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex_;
    std::shared_ptr<ConnectorRuntimeGate> runtimeGate_;
    ConnectorDenialCallback denied_;
    std::function<void()> beforeListenerStart_;
    Options options_;

    mutable std::mutex mutex_;
    std::condition_variable startFinished_;
    std::uint64_t lifecycleGeneration_ = 0;
    bool startInProgress_ = false;
    std::uint64_t startSequence_ = 0;
    StartOutcome lastOutcome_;
    std::unique_ptr<Running> running_;
};

} // namespace vesk::connector
