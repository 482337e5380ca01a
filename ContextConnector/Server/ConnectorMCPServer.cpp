#include "ContextConnector/Server/ConnectorMCPServer.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Coding.h"
#include "ContextConnector/HTTP/ConnectorServerError.h"
#include "ContextConnector/HTTP/LoopbackHTTPListener.h"
#include "ContextConnector/Server/ConnectorMCPHTTPHandler.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <map>

namespace vesk::connector {

namespace {

std::string_view toolTitle(ConnectorToolName name) {
    switch (name) {
    case ConnectorToolName::getProfile: return "Get profile";
    case ConnectorToolName::searchMemory: return "Search memory";
    case ConnectorToolName::getPersonOrProject: return "Get person or project";
    case ConnectorToolName::getRecentActivity: return "Get recent activity";
    case ConnectorToolName::saveNote: return "Save note";
    }
    return "";
}

std::optional<json::Value> toolEntry(const ConnectorToolDefinition& definition) {
    json::Value schema;
    try {
        schema = json::parse(definition.inputSchemaJSON);
    } catch (const json::JsonError&) {
        return std::nullopt; // left out without a report
    }
    json::Value tool = json::Value::object();
    tool["name"] = std::string(toString(definition.name));
    tool["title"] = std::string(toolTitle(definition.name));
    tool["description"] = definition.description;
    tool["inputSchema"] = std::move(schema);
    tool["annotations"] = json::Value{{"readOnlyHint", definition.isReadOnly},
                                      {"idempotentHint", definition.isReadOnly},
                                      {"destructiveHint", false},
                                      {"openWorldHint", false}};
    return tool;
}

json::Value textResult(const std::string& text, bool isError) {
    return json::Value{{"content", json::Value::array({json::Value{{"type", "text"}, {"text", text}}})},
                       {"isError", isError}};
}

} // namespace

struct ConnectorMCPServer::Running {
    std::shared_ptr<mcp::MCPServer> server;
    std::shared_ptr<mcp::StatelessHTTPServerTransport> transport;
    std::unique_ptr<LoopbackHTTPListener> listener;
    std::int64_t port = 0;
};

const std::vector<std::int64_t>& ConnectorMCPServer::preferredPorts() {
    static const std::vector<std::int64_t> ports = {4820, 4821, 4822, 4823, 4824, 4825,
                                                    4826, 4827, 4828, 4829, 4830};
    return ports;
}

ConnectorMCPServer::ConnectorMCPServer(std::shared_ptr<ConnectorToolRouting> router,
                                       std::shared_ptr<ConnectorAuthorizationIndex> authorizationIndex,
                                       std::shared_ptr<ConnectorRuntimeGate> runtimeGate,
                                       ConnectorDenialCallback denied, std::function<void()> beforeListenerStart,
                                       Options options)
    : router_(std::move(router)), authorizationIndex_(std::move(authorizationIndex)),
      runtimeGate_(std::move(runtimeGate)), denied_(std::move(denied)),
      beforeListenerStart_(std::move(beforeListenerStart)), options_(std::move(options)) {}

ConnectorMCPServer::~ConnectorMCPServer() {
    std::unique_ptr<Running> running;
    {
        std::lock_guard guard(mutex_);
        running = std::move(running_);
    }
    if (running) {
        running->listener->cancel();
        running->server->stop();
    }
}

std::optional<std::int64_t> ConnectorMCPServer::port() const {
    std::lock_guard guard(mutex_);
    if (!running_) return std::nullopt;
    return running_->port;
}

std::int64_t ConnectorMCPServer::start() {
    const auto lease = runtimeGate_->lease();
    if (!lease) throw ConnectorServerError(ConnectorServerErrorCase::connectorDisabled);
    std::unique_lock lock(mutex_);
    if (running_) return running_->port;
    if (startInProgress_) {
        const std::uint64_t joined = startSequence_;
        startFinished_.wait(lock, [&] { return startSequence_ != joined || !startInProgress_; });
        const StartOutcome outcome = lastOutcome_;
        if (outcome.error) std::rethrow_exception(outcome.error);
        return *outcome.port;
    }
    startInProgress_ = true;
    const std::uint64_t generation = lifecycleGeneration_;
    lock.unlock();

    StartOutcome outcome;
    try {
        outcome.port = performStart(generation, *lease);
    } catch (...) {
        outcome.error = std::current_exception();
    }

    lock.lock();
    startInProgress_ = false;
    startSequence_ += 1;
    lastOutcome_ = outcome;
    lock.unlock();
    startFinished_.notify_all();
    if (outcome.error) std::rethrow_exception(outcome.error);
    return *outcome.port;
}

bool ConnectorMCPServer::isCurrent(std::uint64_t generation, std::uint64_t lease) const {
    {
        std::lock_guard guard(mutex_);
        if (generation != lifecycleGeneration_) return false;
    }
    return runtimeGate_->isCurrent(lease);
}

std::int64_t ConnectorMCPServer::performStart(std::uint64_t generation, std::uint64_t lease) {
    const auto cancelled = [] { return ConnectorServerError(ConnectorServerErrorCase::startupCancelled); };
    if (!isCurrent(generation, lease)) throw cancelled();
    if (beforeListenerStart_) beforeListenerStart_();
    if (!isCurrent(generation, lease)) throw cancelled();

    std::exception_ptr lastError =
        std::make_exception_ptr(ConnectorServerError(ConnectorServerErrorCase::noAvailablePort));
    for (std::size_t i = 0; i < options_.ports.size(); ++i) {
        const std::int64_t port = options_.ports[i];
        if (!isCurrent(generation, lease)) throw cancelled();
        auto transport = std::make_shared<mcp::StatelessHTTPServerTransport>(
            std::vector<std::shared_ptr<const mcp::RequestValidator>>{
                std::make_shared<ConnectorHTTPRequestValidator>(port, authorizationIndex_, denied_),
                std::make_shared<mcp::AcceptHeaderValidator>(), std::make_shared<mcp::ContentTypeValidator>(),
                std::make_shared<mcp::ProtocolVersionValidator>()});
        std::shared_ptr<mcp::MCPServer> server;
        std::unique_ptr<LoopbackHTTPListener> listener;
        try {
            server = startServer(router_, *transport, options_.clock);
            if (!isCurrent(generation, lease)) throw cancelled();
            auto handler = std::make_shared<ConnectorMCPHTTPHandler>(
                [transport](const mcp::HTTPRequest& request) { return transport->handleRequest(request); },
                authorizationIndex_, std::make_shared<ConnectorSealedReplayGuard>(), denied_, nullptr,
                UUID::random().uuidString(), options_.clock);
            listener = std::make_unique<LoopbackHTTPListener>(
                port, [handler](const mcp::HTTPRequest& request) { return handler->handle(request); },
                options_.clock);
            listener->start();
            std::unique_lock lock(mutex_);
            if (generation != lifecycleGeneration_ || !runtimeGate_->isCurrent(lease)) {
                lock.unlock();
                throw cancelled();
            }
            running_ = std::make_unique<Running>(Running{server, transport, std::move(listener), port});
            lock.unlock();
            trace("Context Connector started", "loopback_port=" + std::to_string(port));
            return port;
        } catch (...) {
            if (listener) listener->cancel();
            if (server) server->stop();
            const std::exception_ptr error = std::current_exception();
            try {
                std::rethrow_exception(error);
            } catch (const ConnectorServerError& e) {
                if (e.errorCase() == ConnectorServerErrorCase::startupCancelled) throw;
            } catch (...) {
            }
            if (!isCurrent(generation, lease)) throw cancelled();
            if (i + 1 == options_.ports.size()) std::rethrow_exception(error);
            lastError = error;
        }
    }
    std::rethrow_exception(lastError);
}

void ConnectorMCPServer::stop() {
    std::unique_ptr<Running> running;
    {
        std::lock_guard guard(mutex_);
        lifecycleGeneration_ += 1;
        running = std::move(running_);
    }
    if (running) {
        running->listener->cancel();
        running->server->stop();
    }
    trace("Context Connector stopped", std::nullopt);
}

void ConnectorMCPServer::trace(std::string_view title, std::optional<std::string> detail) const {
    const Date now = options_.clock->now();
    kit::DeveloperDiagnostics::shared()->record(kit::DeveloperTraceEvent(
        UUIDv7::generate(now), now.unixMillis(), kit::DeveloperTraceStage::connector, title,
        detail ? std::optional<std::string_view>(*detail) : std::nullopt));
}

std::shared_ptr<mcp::MCPServer> ConnectorMCPServer::makeServer(std::shared_ptr<ConnectorToolRouting> router,
                                                               std::shared_ptr<const Clock> clock) {
    auto server = std::make_shared<mcp::MCPServer>(
        mcp::ServerInfo{std::string(serverName), std::string(serverTitle), std::string(serverVersion)},
        std::string(instructions), json::Value{{"tools", json::Value{{"listChanged", true}}}});

    server->setHandler("tools/list", [router, clock](const json::Value&, const mcp::RequestContext& context) {
        const ConnectorToolListResult listed = router->listTools(context.header("Authorization"), clock->now());
        if (listed.error) throw mcp::MCPErrorException{mcp::MCPError::invalidRequest(listed.error->text)};
        json::Value tools = json::Value::array();
        for (const auto& definition : listed.tools) {
            if (auto entry = toolEntry(definition)) tools.push_back(std::move(*entry));
        }
        return json::Value{{"tools", std::move(tools)}};
    });

    server->setHandler("tools/call", [router, clock](const json::Value& params, const mcp::RequestContext& context) {
        const json::Value* name = params.is_object() && params.contains("name") ? &params["name"] : nullptr;
        if (name == nullptr || !name->is_string()) {
            throw mcp::MCPErrorException{{mcp::MCPError::kInvalidParams, "Invalid params: a tool name is required"}};
        }
        json::Value arguments = json::Value::object();
        if (params.contains("arguments") && !params["arguments"].is_null()) arguments = params["arguments"];
        if (!arguments.is_object()) return textResult("Invalid tool arguments.", true);
        std::string inputJSON;
        try {
            inputJSON = json::write(arguments, json::WriteOptions::canonical());
        } catch (const json::JsonError&) {
            return textResult("Invalid tool arguments.", true);
        }
        const ConnectorCallResult result =
            router->call(name->get<std::string>(), inputJSON, context.header("Authorization"), clock->now());
        return textResult(result.text, result.isError);
    });
    return server;
}

std::shared_ptr<mcp::MCPServer> ConnectorMCPServer::startServer(std::shared_ptr<ConnectorToolRouting> router,
                                                                mcp::StatelessHTTPServerTransport& transport,
                                                                std::shared_ptr<const Clock> clock) {
    auto server = makeServer(router, clock);
    server->start(transport);
    std::weak_ptr<mcp::MCPServer> weakServer = server;
    server->setHandler("initialize", [weakServer, router, clock](const json::Value& params,
                                                                 const mcp::RequestContext& context) {
        const auto strong = weakServer.lock();
        if (!strong) throw mcp::MCPErrorException{mcp::MCPError::internalError("Server is unavailable")};
        const ConnectorToolListResult listed = router->listTools(context.header("Authorization"), clock->now());
        if (listed.error) throw mcp::MCPErrorException{mcp::MCPError::invalidRequest(listed.error->text)};
        json::Value result = json::Value::object();
        result["protocolVersion"] = mcp::negotiatedProtocolVersion(params);
        result["capabilities"] = strong->capabilities();
        result["serverInfo"] = json::Value{
            {"name", strong->info().name}, {"title", strong->info().title}, {"version", strong->info().version}};
        result["instructions"] = strong->instructions();
        return result;
    });
    return server;
}

} // namespace vesk::connector
