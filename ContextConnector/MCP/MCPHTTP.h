#pragma once

// The MCP protocol layer the connector stands on: plain HTTP request and
// response values, MCP errors, request validators, a stateless HTTP server
// transport and a server object with one handler per MCP method. It speaks
// JSON-RPC 2.0 over single HTTP POSTs in JSON-only mode (no event streams,
// no sessions).

#include "Base/Json/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::connector::mcp {

/// The protocol revisions this layer speaks, newest first.
const std::vector<std::string>& supportedProtocolVersions();
/// "2025-11-25".
std::string_view latestProtocolVersion();

/// Header names compared without regard to case.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using HTTPHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

/// One HTTP request as the listener parsed it.
struct HTTPRequest {
    std::string method;
    HTTPHeaders headers;
    std::optional<std::string> body;
    std::optional<std::string> path;

    std::optional<std::string> header(std::string_view name) const;
    bool operator==(const HTTPRequest&) const = default;
};

/// A JSON-RPC error of the MCP layer.
struct MCPError {
    std::int64_t code = 0;
    std::string message;

    static constexpr std::int64_t kParseError = -32700;
    static constexpr std::int64_t kInvalidRequest = -32600;
    static constexpr std::int64_t kMethodNotFound = -32601;
    static constexpr std::int64_t kInvalidParams = -32602;
    static constexpr std::int64_t kInternalError = -32603;

    static MCPError invalidRequest(std::string message) { return {kInvalidRequest, std::move(message)}; }
    static MCPError internalError(std::string message) { return {kInternalError, std::move(message)}; }
    bool operator==(const MCPError&) const = default;
};

/// Thrown by method handlers to answer with a JSON-RPC error.
struct MCPErrorException {
    MCPError error;
};

/// One HTTP response of the MCP layer.
struct HTTPResponse {
    enum class Kind { accepted, ok, data, stream, error };

    Kind kind = Kind::ok;
    HTTPHeaders headers;
    /// The body of `data` (and the collected pieces of `stream`).
    std::string body;
    /// For `error`: the status, the error and an optional session id.
    int statusCode = 200;
    MCPError error;
    std::optional<std::string> sessionId;

    static HTTPResponse accepted() { return {Kind::accepted, {}, {}, 202, {}, {}}; }
    static HTTPResponse data(std::string body, HTTPHeaders headers) {
        return {Kind::data, std::move(headers), std::move(body), 200, {}, {}};
    }
    static HTTPResponse failure(int status, MCPError error, std::optional<std::string> sessionId = std::nullopt,
                                HTTPHeaders extraHeaders = {}) {
        return {Kind::error, std::move(extraHeaders), {}, status, std::move(error), std::move(sessionId)};
    }

    /// 202 for accepted, 200 for ok, data and stream, the carried status for
    /// an error.
    int status() const;
    /// The headers to send: an error answer adds "Content-Type"
    /// "application/json".
    HTTPHeaders headerMap() const;
    /// The body to send: the data, or for an error the JSON-RPC error body
    /// with "id" null; none for accepted and ok.
    std::optional<std::string> bodyBytes() const;
};

/// The compact JSON-RPC error reply {"error":{...},"id":id,"jsonrpc":"2.0"}.
std::string errorBody(const MCPError& error, const json::Value& id);

/// What a validator may see beyond the request.
struct ValidationContext {
    std::optional<std::string> sessionId;
};

/// One step of the transport's validation pipeline: nothing to let the
/// request pass, an error response to refuse it.
class RequestValidator {
public:
    virtual ~RequestValidator() = default;
    virtual std::optional<HTTPResponse> validate(const HTTPRequest& request, const ValidationContext& context) const = 0;
};

/// POSTs must accept "application/json" (JSON-only mode: event streams are
/// not required): 406 otherwise.
class AcceptHeaderValidator final : public RequestValidator {
public:
    std::optional<HTTPResponse> validate(const HTTPRequest& request, const ValidationContext& context) const override;
};

/// POST bodies must be "application/json": 415 otherwise.
class ContentTypeValidator final : public RequestValidator {
public:
    std::optional<HTTPResponse> validate(const HTTPRequest& request, const ValidationContext& context) const override;
};

/// An "MCP-Protocol-Version" header, when present, must name a supported
/// revision: 400 otherwise.
class ProtocolVersionValidator final : public RequestValidator {
public:
    std::optional<HTTPResponse> validate(const HTTPRequest& request, const ValidationContext& context) const override;
};

} // namespace vesk::connector::mcp
