#pragma once

#include "ContextConnector/MCP/MCPHTTP.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::connector::mcp {

/// The identity a server gives in its initialize answer.
struct ServerInfo {
    std::string name;
    std::string title;
    std::string version;
};

/// What a method handler may see of the message it answers.
struct RequestContext {
    /// The HTTP request that carried the message.
    const HTTPRequest* httpRequest = nullptr;

    std::optional<std::string> header(std::string_view name) const {
        return httpRequest != nullptr ? httpRequest->header(name) : std::nullopt;
    }
};

/// Answers one method: its result, or throws MCPErrorException.
using MethodHandler = std::function<json::Value(const json::Value& params, const RequestContext& context)>;

class StatelessHTTPServerTransport;

/// An MCP server: an identity, capabilities and one handler per method.
/// "initialize" (negotiating the client's revision when supported, else the
/// latest) and "ping" are answered by default; a handler set for them takes
/// their place. Handlers run on the caller's thread, several at once.
class MCPServer : public std::enable_shared_from_this<MCPServer> {
public:
    MCPServer(ServerInfo info, std::string instructions, json::Value capabilities);

    const ServerInfo& info() const { return info_; }
    const std::string& instructions() const { return instructions_; }
    const json::Value& capabilities() const { return *capabilities_; }

    void setHandler(const std::string& method, MethodHandler handler);
    /// Connects the server to the transport, which hands it every message.
    void start(StatelessHTTPServerTransport& transport);
    /// Disconnects; the transport then answers 503 ("Server is unavailable").
    void stop();
    bool isRunning() const;

    /// Answers one JSON-RPC request object (with "id" and "method") with the
    /// reply object.
    json::Value handleRequest(const json::Value& request, const RequestContext& context);

private:
    json::Value defaultInitialize(const json::Value& params) const;

    ServerInfo info_;
    std::string instructions_;
    std::shared_ptr<const json::Value> capabilities_;
    mutable std::mutex mutex_;
    std::map<std::string, MethodHandler> handlers_;
    StatelessHTTPServerTransport* transport_ = nullptr;
};

/// The stateless HTTP transport: every POST carries one JSON-RPC message and
/// gets one answer; no sessions, no event streams. Requests pass the
/// validation pipeline in order first. Safe from any thread.
class StatelessHTTPServerTransport {
public:
    explicit StatelessHTTPServerTransport(std::vector<std::shared_ptr<const RequestValidator>> validators);

    HTTPResponse handleRequest(const HTTPRequest& request);

private:
    friend class MCPServer;
    void connect(std::shared_ptr<MCPServer> server);
    void disconnect();

    std::vector<std::shared_ptr<const RequestValidator>> validators_;
    std::mutex mutex_;
    std::weak_ptr<MCPServer> server_;
};

/// The protocol revision an initialize answer carries: the client's when
/// supported, else the latest.
std::string negotiatedProtocolVersion(const json::Value& initializeParams);

} // namespace vesk::connector::mcp
