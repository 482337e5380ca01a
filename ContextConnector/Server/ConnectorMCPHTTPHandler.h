#pragma once

#include "Base/Time/Clock.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Guards/ConnectorGuards.h"
#include "ContextConnector/MCP/MCPHTTP.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vesk::connector {

/// The id a client gave a request: a string or a 64-bit integer.
struct OriginalID {
    std::variant<std::string, std::int64_t> value;

    /// From the "id" member: a string, or a non-Boolean number that is
    /// exactly a 64-bit integer; none for anything else.
    static std::optional<OriginalID> from(const json::Value* id);
    bool operator==(const OriginalID&) const = default;
};

/// The one handler of the loopback server. "/mcp" is the plain endpoint of
/// paired clients (their bearer token checked behind the transport),
/// "/mcp/sealed" the sealed endpoint of the stdio relay, anything else 404.
///
/// Every JSON-RPC request with a string or integer id reaches the transport
/// with an id unique for the handler's life ("vesk-<namespace>-<n>"), and its
/// reply gets the client's id back, so clients that reuse ids never see each
/// other's answers.
///
/// A sealed request is opened with every paired client's token in turn (all
/// are tried, none stops early), checked by the replay guard, turned into a
/// plain request carrying that client's bearer token, and the transport's
/// reply is sealed to it. Every refusal on the sealed path is the same 401
/// (and `denied(badToken)`), whichever check failed.
///
/// Safe to call from several request threads at once.
class ConnectorMCPHTTPHandler {
public:
    using Transport = std::function<mcp::HTTPResponse(const mcp::HTTPRequest&)>;

    ConnectorMCPHTTPHandler(Transport transport, std::shared_ptr<const ConnectorAuthorizationIndex> authorizationIndex,
                            std::shared_ptr<ConnectorSealedReplayGuard> replayGuard, ConnectorDenialCallback denied,
                            std::function<void()> beforeTransport, std::string requestNamespace,
                            std::shared_ptr<const Clock> clock = SystemClock::shared());

    mcp::HTTPResponse handle(const mcp::HTTPRequest& request);

    const std::string& requestNamespace() const { return requestNamespace_; }

private:
    struct PreparedRequest {
        mcp::HTTPRequest request;
        std::optional<OriginalID> originalID;
    };

    mcp::HTTPResponse handleSealed(const mcp::HTTPRequest& request);
    PreparedRequest prepare(const mcp::HTTPRequest& request);
    static mcp::HTTPResponse restore(mcp::HTTPResponse response, const std::optional<OriginalID>& originalID);
    mcp::HTTPResponse refuse();

    Transport transport_;
    std::shared_ptr<const ConnectorAuthorizationIndex> authorizationIndex_;
    std::shared_ptr<ConnectorSealedReplayGuard> replayGuard_;
    ConnectorDenialCallback denied_;
    std::function<void()> beforeTransport_;
    std::string requestNamespace_;
    std::shared_ptr<const Clock> clock_;
    std::atomic<std::uint64_t> nextRequestSequence_{0};
};

} // namespace vesk::connector
