#include "ContextConnector/MCP/MCPServer.h"

#include "Base/Json/Coding.h"

#include <algorithm>
#include <cctype>

namespace vesk::connector::mcp {

namespace {

const HTTPHeaders kJSONHeaders = {{"Content-Type", "application/json"}};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

json::Value errorReply(const json::Value& id, const MCPError& error) { return json::parse(errorBody(error, id)); }

} // namespace

std::string negotiatedProtocolVersion(const json::Value& params) {
    if (params.is_object()) {
        const auto requested = params.find("protocolVersion");
        if (requested != params.end() && requested->is_string()) {
            const auto& supported = supportedProtocolVersions();
            const std::string version = requested->get<std::string>();
            if (std::find(supported.begin(), supported.end(), version) != supported.end()) return version;
        }
    }
    return std::string(latestProtocolVersion());
}

MCPServer::MCPServer(ServerInfo info, std::string instructions, json::Value capabilities)
    : info_(std::move(info)), instructions_(std::move(instructions)),
      capabilities_(std::make_shared<const json::Value>(std::move(capabilities))) {}

void MCPServer::setHandler(const std::string& method, MethodHandler handler) {
    std::lock_guard guard(mutex_);
    handlers_[method] = std::move(handler);
}

void MCPServer::start(StatelessHTTPServerTransport& transport) {
    {
        std::lock_guard guard(mutex_);
        transport_ = &transport;
    }
    transport.connect(shared_from_this());
}

void MCPServer::stop() {
    StatelessHTTPServerTransport* transport = nullptr;
    {
        std::lock_guard guard(mutex_);
        std::swap(transport, transport_);
    }
    if (transport != nullptr) transport->disconnect();
}

bool MCPServer::isRunning() const {
    std::lock_guard guard(mutex_);
    return transport_ != nullptr;
}

json::Value MCPServer::defaultInitialize(const json::Value& params) const {
    json::Value result = json::Value::object();
    result["protocolVersion"] = negotiatedProtocolVersion(params);
    result["capabilities"] = *capabilities_;
    result["serverInfo"] = json::Value{{"name", info_.name}, {"title", info_.title}, {"version", info_.version}};
    result["instructions"] = instructions_;
    return result;
}

json::Value MCPServer::handleRequest(const json::Value& request, const RequestContext& context) {
    const json::Value& id = request["id"];
    const std::string method = request["method"].get<std::string>();
    const json::Value params = request.contains("params") ? request["params"] : json::Value::object();
    MethodHandler handler;
    {
        std::lock_guard guard(mutex_);
        if (const auto found = handlers_.find(method); found != handlers_.end()) handler = found->second;
    }
    json::Value result;
    try {
        if (handler) {
            result = handler(params, context);
        } else if (method == "initialize") {
            result = defaultInitialize(params);
        } else if (method == "ping") {
            result = json::Value::object();
        } else {
            return errorReply(id, {MCPError::kMethodNotFound, "Method not found: " + method});
        }
    } catch (const MCPErrorException& e) {
        return errorReply(id, e.error);
    } catch (const std::exception& e) {
        return errorReply(id, MCPError::internalError(e.what()));
    }
    return json::Value{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

StatelessHTTPServerTransport::StatelessHTTPServerTransport(std::vector<std::shared_ptr<const RequestValidator>> validators)
    : validators_(std::move(validators)) {}

void StatelessHTTPServerTransport::connect(std::shared_ptr<MCPServer> server) {
    std::lock_guard guard(mutex_);
    server_ = server;
}

void StatelessHTTPServerTransport::disconnect() {
    std::lock_guard guard(mutex_);
    server_.reset();
}

HTTPResponse StatelessHTTPServerTransport::handleRequest(const HTTPRequest& request) {
    if (upper(request.method) != "POST") {
        return HTTPResponse::failure(405, MCPError::invalidRequest("Method Not Allowed"), std::nullopt,
                                     {{"Allow", "POST"}});
    }
    const ValidationContext context;
    for (const auto& validator : validators_) {
        if (auto refusal = validator->validate(request, context)) return *refusal;
    }
    json::Value message;
    try {
        message = json::parse(request.body.value_or(""));
    } catch (const json::JsonError&) {
        return HTTPResponse::failure(400, MCPError{MCPError::kParseError, "Parse error: Invalid JSON"});
    }
    if (!message.is_object() || message.value("jsonrpc", json::Value()) != "2.0") {
        return HTTPResponse::failure(400, MCPError::invalidRequest("Invalid Request: not a JSON-RPC 2.0 message"));
    }
    const auto method = message.find("method");
    if (method == message.end()) return HTTPResponse::accepted(); // a response to the server: nothing to answer
    if (!method->is_string()) return HTTPResponse::failure(400, MCPError::invalidRequest("Invalid Request"));
    if (!message.contains("id")) return HTTPResponse::accepted(); // a notification
    std::shared_ptr<MCPServer> server;
    {
        std::lock_guard guard(mutex_);
        server = server_.lock();
    }
    if (!server) return HTTPResponse::failure(503, MCPError::internalError("Server is unavailable"));
    const json::Value reply = server->handleRequest(message, RequestContext{&request});
    return HTTPResponse::data(json::write(reply, json::WriteOptions::canonical()), kJSONHeaders);
}

} // namespace vesk::connector::mcp
