#include "ModelClients/Anthropic/AnthropicClient.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "ModelClients/Anthropic/AnthropicStreamDecoder.h"
#include "ModelClients/Metrics/ModelRequestMetrics.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vesk::models {

using kit::AskFailure;
using Failure = ModelServiceFailure;

// ---- AnthropicClientError ---------------------------------------------------

AnthropicClientError::AnthropicClientError(Case errorCase, std::string message, int status,
                                           std::optional<int> retryAfter, std::string body)
    : CaseError(errorCase, std::move(message)), status_(status), retryAfter_(retryAfter), body_(std::move(body)) {}

AnthropicClientError AnthropicClientError::hostedUnavailable(int status) {
    return {Case::hostedUnavailable,
            "The hosted model service is not answering right now (" + std::to_string(status) +
                "). Try again in a moment.",
            status};
}

AnthropicClientError AnthropicClientError::hostedRateLimited(std::optional<int> retryAfterSeconds) {
    std::string message = "The hosted model service is busy right now. ";
    message += retryAfterSeconds ? "Try again in about " + std::to_string(*retryAfterSeconds) + " seconds."
                                 : std::string("Try again in a moment.");
    return {Case::hostedRateLimited, std::move(message), 0, retryAfterSeconds};
}

AnthropicClientError AnthropicClientError::httpError(int status, std::string body) {
    return {Case::httpError, "Anthropic API request failed (" + std::to_string(status) + ").", status, std::nullopt,
            std::move(body)};
}

AnthropicClientError AnthropicClientError::missingAPIKey() {
    return {Case::missingAPIKey, "Hosted model access is not configured in this build. Please contact support."};
}

AnthropicClientError AnthropicClientError::rejectedAPIKey() {
    return {Case::rejectedAPIKey,
            "The hosted access credentials were rejected. Try again, or contact support if it keeps happening."};
}

AnthropicClientError AnthropicClientError::providerRefusal() {
    return {Case::providerRefusal, "The AI provider declined this request."};
}

// ---- request body -----------------------------------------------------------

namespace {

json::OrderedValue textBlock(std::string text, bool cached) {
    json::OrderedValue block = json::OrderedValue::object();
    block["type"] = "text";
    block["text"] = std::move(text);
    if (cached) block["cache_control"] = json::OrderedValue{{"type", "ephemeral"}};
    return block;
}

json::OrderedValue contentBlock(const ChatMessage::Content& content) {
    return std::visit(
        [](const auto& part) -> json::OrderedValue {
            using T = std::decay_t<decltype(part)>;
            json::OrderedValue block = json::OrderedValue::object();
            if constexpr (std::is_same_v<T, ChatMessage::Text>) {
                block["type"] = "text";
                block["text"] = part.text;
            } else if constexpr (std::is_same_v<T, ChatMessage::ToolUse>) {
                block["type"] = "tool_use";
                block["id"] = part.id;
                block["name"] = part.name;
                block["input"] = parsedOrEmptyObject(part.inputJSON);
            } else if constexpr (std::is_same_v<T, ChatMessage::ToolResult>) {
                block["type"] = "tool_result";
                block["tool_use_id"] = part.toolUseId;
                block["content"] = part.content;
            } else if constexpr (std::is_same_v<T, ChatMessage::Thinking>) {
                block["type"] = "thinking";
                block["thinking"] = part.text;
                block["signature"] = part.signature;
            } else if constexpr (std::is_same_v<T, ChatMessage::RedactedThinking>) {
                block["type"] = "redacted_thinking";
                block["data"] = part.data;
            } else {
                block["type"] = "image";
                block["source"] = json::OrderedValue{
                    {"type", "base64"}, {"media_type", part.mediaType}, {"data", part.base64Data}};
            }
            return block;
        },
        content);
}

bool carriesThinking(const ModelRequest& request) {
    for (const ChatMessage& message : request.messages) {
        for (const ChatMessage::Content& content : message.content) {
            if (std::holds_alternative<ChatMessage::Thinking>(content) ||
                std::holds_alternative<ChatMessage::RedactedThinking>(content)) {
                return true;
            }
        }
    }
    return false;
}

bool isFastModel(const ModelRequest& request) { return request.model == kit::ModelPreferences::kAnthropicHaiku55; }

} // namespace

std::string AnthropicClient::requestBody(const ModelRequest& request) {
    json::OrderedValue body = json::OrderedValue::object();
    body["model"] = request.model;
    body["max_tokens"] = request.maxTokens;

    json::OrderedValue system = json::OrderedValue::array();
    system.push_back(textBlock(request.system, request.cacheSystemPrefix));
    for (std::size_t i = 0; i < request.cachedContextBlocks.size() && i < ModelRequest::kMaximumCachedContextBlocks;
         ++i) {
        if (!request.cachedContextBlocks[i].empty()) system.push_back(textBlock(request.cachedContextBlocks[i], true));
    }
    body["system"] = std::move(system);

    json::OrderedValue messages = json::OrderedValue::array();
    for (const ChatMessage& message : request.messages) {
        json::OrderedValue content = json::OrderedValue::array();
        for (const ChatMessage::Content& part : message.content) content.push_back(contentBlock(part));
        messages.push_back(json::OrderedValue{{"role", message.role == ChatRole::assistant ? "assistant" : "user"},
                                              {"content", std::move(content)}});
    }
    body["messages"] = std::move(messages);
    body["stream"] = true;

    if (isFastModel(request)) {
        body["output_config"] = json::OrderedValue{{"effort", "low"}};
        const bool adaptive =
            carriesThinking(request) || request.maxTokens > kThinkingTokenBoundary || !request.tools.empty();
        body["thinking"] =
            adaptive ? json::OrderedValue{{"type", "adaptive"},
                                          {"block_binding", json::OrderedValue{{"prefix_mismatch_behavior", "drop_block"}}}}
                     : json::OrderedValue{{"type", "disabled"}};
    }
    if (!request.tools.empty()) {
        json::OrderedValue tools = json::OrderedValue::array();
        for (const ToolDefinition& tool : request.tools) {
            tools.push_back(json::OrderedValue{{"name", tool.name},
                                               {"description", tool.description},
                                               {"input_schema", parsedOrEmptyObject(tool.inputSchemaJSON)}});
        }
        body["tools"] = std::move(tools);
    }
    if (request.temperature && kit::ModelPreferences::supportsTemperature(request.model)) {
        body["temperature"] = *request.temperature;
    }
    return json::write(body, json::WriteOptions::inOrder());
}

// ---- the client ---------------------------------------------------------------

AnthropicClient::Configuration AnthropicClient::Configuration::standard(std::shared_ptr<const kit::ModelAccess> access,
                                                                        std::shared_ptr<platform::HttpClient> session) {
    Configuration configuration;
    configuration.useHostedProxy = [access] { return access->usesHostedProxy(); };
    configuration.hostedProxyBaseURL = [access] { return access->hostedProxyURL(); };
    configuration.hostedProxyToken = [access] { return access->hostedProxyDeviceToken(); };
    configuration.reenrollHostedRoute = [access, session] {
        return access->reenrollHostedRoute(kit::ModelAccess::HostedUpstream::anthropic, *session);
    };
    configuration.session = std::move(session);
    return configuration;
}

AnthropicClient::AnthropicClient(Configuration configuration)
    : budget_(RetryBudget::given(configuration.maxRetries)) {
    configuration_ = std::make_shared<const Configuration>(std::move(configuration));
}

AnthropicClient AnthropicClient::main(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session) {
    return AnthropicClient(Configuration::standard(std::move(access), std::move(session)));
}

AnthropicClient AnthropicClient::background(std::shared_ptr<const kit::ModelAccess> access,
                                            std::shared_ptr<platform::HttpClient> session) {
    Configuration configuration = Configuration::standard(std::move(access), std::move(session));
    configuration.maxRetries = 2;
    return AnthropicClient(std::move(configuration));
}

AsyncStream<ModelEvent> AnthropicClient::stream(const ModelRequest& request) const {
    return startModelStream([client = *this, request](const ModelEventContinuation& continuation) {
        client.run(request, continuation);
    });
}

void AnthropicClient::run(const ModelRequest& request, const ModelEventContinuation& continuation) const {
    static constexpr RetryRules kRules{kRetryableStatusCodes, 60, false};
    runWithRetries([&](bool& yielded) { performOnce(request, continuation, yielded); }, kRules, budget_,
                   configuration_->environment);
}

bool AnthropicClient::usesDistillationRoute(const ModelRequest& request) const {
    return request.memoryDistillationInput.has_value() && configuration_->distillationRoute;
}

AnthropicClient::Route AnthropicClient::reenroll(const ModelRequest& request) const {
    try {
        if (!configuration_->reenrollHostedRoute) throw kit::ModelAccess::HostedEnrollmentError::notConfigured();
        return configuration_->reenrollHostedRoute();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw Failure::wrapping(std::current_exception(), Failure::Provider::anthropic, Failure::Operation::enrollment,
                                Failure::Phase::transport, true, request.model);
    }
}

platform::HttpRequest AnthropicClient::buildRequest(const Route& route, const ModelRequest& request) const {
    platform::HttpRequest urlRequest;
    urlRequest.url = route.base.appendingPathComponent(usesDistillationRoute(request) ? "v1/memory/distill"
                                                                                      : "v1/messages")
                         .string();
    urlRequest.method = "POST";
    urlRequest.idleTimeout = kTimeout;
    addRelayHeaders(urlRequest, route.token, request);
    return urlRequest;
}

void AnthropicClient::performOnce(const ModelRequest& request, const ModelEventContinuation& continuation,
                                  bool& yieldedAnyEvent) const {
    const Configuration& configuration = *configuration_;
    if (!configuration.useHostedProxy || !configuration.useHostedProxy()) {
        throw Failure(AskFailure::relayUnavailable, Failure::Provider::anthropic, Failure::Operation::model,
                      Failure::Phase::preflight, true, request.model, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt);
    }

    auto base = configuration.hostedProxyBaseURL ? configuration.hostedProxyBaseURL() : std::nullopt;
    auto token = configuration.hostedProxyToken ? configuration.hostedProxyToken() : std::nullopt;
    Route route = base && token && !token->empty() ? Route{std::move(*base), std::move(*token)} : reenroll(request);

    bool reenrolledAfter401 = false;
    for (;;) {
        try {
            perform(buildRequest(route, request), request, continuation, yieldedAnyEvent);
            return;
        } catch (const Failure& failure) {
            const bool unauthorized = failure.phase() == Failure::Phase::response && failure.httpStatus() == 401 &&
                                      failure.failure() == AskFailure::invalidKey;
            if (!unauthorized || reenrolledAfter401) throw;
            route = reenroll(request);
            reenrolledAfter401 = true;
        }
    }
}

void AnthropicClient::perform(platform::HttpRequest urlRequest, const ModelRequest& request,
                              const ModelEventContinuation& continuation, bool& yieldedAnyEvent) const {
    const Configuration& configuration = *configuration_;
    const ModelClientEnvironment& environment = configuration.environment;
    urlRequest.setHeader("anthropic-version", std::string(kAnthropicVersion));
    urlRequest.setHeader("Content-Type", "application/json");
    if (isFastModel(request)) urlRequest.setHeader("anthropic-beta", std::string(kHaikuBeta));

    ModelRequestMetrics metrics;
    const double serializationStart = environment.uptimeSeconds();
    try {
        urlRequest.body = usesDistillationRoute(request) ? request.memoryDistillationInput->encoded()
                                                         : requestBody(request);
    } catch (const json::JsonError&) {
        throw Failure(AskFailure::malformedResponse, Failure::Provider::anthropic, Failure::Operation::model,
                      Failure::Phase::preflight, true, request.model, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt);
    }
    metrics.requestBytes = static_cast<std::int64_t>(urlRequest.body->size());
    metrics.serializationMilliseconds = (environment.uptimeSeconds() - serializationStart) * 1000.0;
    metrics.dispatchStarted = environment.uptimeSeconds();

    withExit(
        [&] {
            const ExchangeFailureContext failureContext{Failure::Provider::anthropic, Failure::Operation::model,
                                                        true, request.model};
            std::optional<AnthropicStreamDecoder> decoder;
            const StreamedExchange answer = exchangeStreaming(
                *configuration.session, urlRequest, failureContext, {},
                [&](const platform::HttpResponseHead& head) {
                    decoder.emplace(StreamDecodingContext{request, true, head, metrics, environment, yieldedAnyEvent,
                                                          [&](ModelEvent event) { continuation.yield(std::move(event)); }});
                },
                [&](std::string_view line) { decoder->line(line); });
            if (answer.outcome == StreamedExchange::Outcome::errorAnswer) {
                throw Failure::http(answer.head, answer.errorBody, Failure::Provider::anthropic,
                                    Failure::Operation::model, true, request.model);
            }
            decoder->finish();
        },
        [&]() noexcept { metrics.record("anthropic", request, *environment.diagnostics, *environment.clock); });
}

} // namespace vesk::models
