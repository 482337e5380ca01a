#include "ContextConnector/MCP/MCPHTTP.h"

#include "Base/Json/Coding.h"

#include <algorithm>
#include <cctype>

namespace vesk::connector::mcp {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool containsMediaType(const std::string& value, std::string_view mediaType) {
    // A list of media ranges, each possibly with parameters.
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string range = value.substr(start, end - start);
        range = range.substr(0, range.find(';'));
        range.erase(0, range.find_first_not_of(" \t"));
        range.erase(range.find_last_not_of(" \t") + 1);
        std::transform(range.begin(), range.end(), range.begin(), lower);
        if (range == mediaType || range == "*/*" || range == "application/*") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

const std::vector<std::string>& supportedProtocolVersions() {
    static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
    return versions;
}

std::string_view latestProtocolVersion() { return "2025-11-25"; }

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
    const auto found = headers.find(name);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

int HTTPResponse::status() const {
    switch (kind) {
    case Kind::accepted: return 202;
    case Kind::ok:
    case Kind::data:
    case Kind::stream: return 200;
    case Kind::error: return statusCode;
    }
    return 500;
}

HTTPHeaders HTTPResponse::headerMap() const {
    HTTPHeaders map = headers;
    if (kind == Kind::error) map["Content-Type"] = "application/json";
    if (sessionId) map["Mcp-Session-Id"] = *sessionId;
    return map;
}

std::optional<std::string> HTTPResponse::bodyBytes() const {
    switch (kind) {
    case Kind::accepted:
    case Kind::ok: return std::nullopt;
    case Kind::data:
    case Kind::stream: return body;
    case Kind::error: return errorBody(error, nullptr);
    }
    return std::nullopt;
}

std::string errorBody(const MCPError& error, const json::Value& id) {
    json::Value reply = json::Value::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    reply["error"] = json::Value{{"code", error.code}, {"message", error.message}};
    return json::write(reply, json::WriteOptions::canonical());
}

namespace {
bool isPost(const HTTPRequest& request) {
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(), lower);
    return method == "post";
}
} // namespace

std::optional<HTTPResponse> AcceptHeaderValidator::validate(const HTTPRequest& request,
                                                            const ValidationContext& context) const {
    if (!isPost(request)) return std::nullopt;
    const auto accept = request.header("Accept");
    if (accept && containsMediaType(*accept, "application/json")) return std::nullopt;
    return HTTPResponse::failure(406, MCPError::invalidRequest("Not Acceptable: Client must accept application/json"),
                                 context.sessionId);
}

std::optional<HTTPResponse> ContentTypeValidator::validate(const HTTPRequest& request,
                                                           const ValidationContext& context) const {
    if (!isPost(request)) return std::nullopt;
    const auto type = request.header("Content-Type");
    if (type) {
        std::string media = type->substr(0, type->find(';'));
        media.erase(media.find_last_not_of(" \t") + 1);
        std::transform(media.begin(), media.end(), media.begin(), lower);
        if (media == "application/json") return std::nullopt;
    }
    return HTTPResponse::failure(415, MCPError::invalidRequest("Unsupported Media Type: Content-Type must be "
                                                               "application/json"),
                                 context.sessionId);
}

std::optional<HTTPResponse> ProtocolVersionValidator::validate(const HTTPRequest& request,
                                                               const ValidationContext& context) const {
    const auto version = request.header("MCP-Protocol-Version");
    if (!version) return std::nullopt;
    const auto& supported = supportedProtocolVersions();
    if (std::find(supported.begin(), supported.end(), *version) != supported.end()) return std::nullopt;
    return HTTPResponse::failure(400, MCPError::invalidRequest("Bad Request: Unsupported protocol version " + *version),
                                 context.sessionId);
}

} // namespace vesk::connector::mcp
