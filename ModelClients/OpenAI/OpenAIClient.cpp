#include "ModelClients/OpenAI/OpenAIClient.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Whitespace.h"
#include "ModelClients/Metrics/ModelRequestMetrics.h"
#include "ModelClients/OpenAI/OpenAIStreamDecoder.h"
#include "ModelClients/OpenAI/SafetyIdentifier.h"
#include "ModelClients/Streaming/StreamDecoding.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vesk::models {

using kit::AskFailure;
using Failure = ModelServiceFailure;

OpenAIClientError::OpenAIClientError(Case errorCase, std::string message, int status, std::string body)
    : CaseError(errorCase, std::move(message)), status_(status), body_(std::move(body)) {}

OpenAIClientError OpenAIClientError::httpError(int status, std::string body) {
    return {Case::httpError, "OpenAI API request failed (" + std::to_string(status) + ").", status, std::move(body)};
}

OpenAIClientError OpenAIClientError::missingAPIKey() {
    return {Case::missingAPIKey, "Model access is not configured in this build. Please contact support."};
}

// ---- request body -----------------------------------------------------------

namespace {

json::OrderedValue inputItemsValue(const std::vector<ChatMessage>& messages) {
    json::OrderedValue items = json::OrderedValue::array();
    for (const ChatMessage& message : messages) {
        std::vector<std::string> texts;
        std::vector<const ChatMessage::Image*> images;
        json::OrderedValue calls = json::OrderedValue::array();
        for (const ChatMessage::Content& content : message.content) {
            if (const auto* text = std::get_if<ChatMessage::Text>(&content)) {
                texts.push_back(text->text);
            } else if (const auto* image = std::get_if<ChatMessage::Image>(&content)) {
                images.push_back(image);
            } else if (const auto* use = std::get_if<ChatMessage::ToolUse>(&content)) {
                calls.push_back(json::OrderedValue{
                    {"type", "function_call"}, {"call_id", use->id}, {"name", use->name}, {"arguments", use->inputJSON}});
            } else if (const auto* result = std::get_if<ChatMessage::ToolResult>(&content)) {
                calls.push_back(json::OrderedValue{
                    {"type", "function_call_output"}, {"call_id", result->toolUseId}, {"output", result->content}});
            }
        }
        if (!texts.empty() || !images.empty()) {
            json::OrderedValue content;
            if (images.empty()) {
                std::string joined;
                for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? "\n" : "") + texts[i];
                content = joined;
            } else {
                content = json::OrderedValue::array();
                for (const std::string& text : texts) {
                    content.push_back(json::OrderedValue{{"type", "input_text"}, {"text", text}});
                }
                for (const ChatMessage::Image* image : images) {
                    content.push_back(json::OrderedValue{
                        {"type", "input_image"},
                        {"image_url", "data:" + image->mediaType + ";base64," + image->base64Data},
                        {"detail", "auto"}});
                }
            }
            items.push_back(json::OrderedValue{{"role", message.role == ChatRole::assistant ? "assistant" : "user"},
                                               {"content", std::move(content)}});
        }
        for (json::OrderedValue& call : calls) items.push_back(std::move(call));
    }
    return items;
}

} // namespace

std::string OpenAIClient::inputItems(const std::vector<ChatMessage>& messages) {
    return json::write(inputItemsValue(messages), json::WriteOptions::inOrder());
}

std::string OpenAIClient::requestBody(const ModelRequest& request, std::string_view safetyIdentifier) {
    json::OrderedValue body = json::OrderedValue::object();
    body["model"] = request.model;
    body["instructions"] = request.flattenedSystem();
    body["input"] = inputItemsValue(request.messages);
    body["max_output_tokens"] = request.maxTokens;
    body["stream"] = true;
    body["store"] = false;
    body["reasoning"] = json::OrderedValue{{"effort", std::string(toString(request.reasoningEffort))}};
    body["safety_identifier"] = std::string(safetyIdentifier);
    if (!request.tools.empty()) {
        json::OrderedValue tools = json::OrderedValue::array();
        for (const ToolDefinition& tool : request.tools) {
            tools.push_back(json::OrderedValue{{"type", "function"},
                                               {"name", tool.name},
                                               {"description", tool.description},
                                               {"parameters", parsedOrEmptyObject(tool.inputSchemaJSON)},
                                               {"strict", false}});
        }
        body["tools"] = std::move(tools);
    }
    return json::write(body, json::WriteOptions::inOrder());
}

// ---- the client ---------------------------------------------------------------

OpenAIClient::Configuration OpenAIClient::Configuration::standard(std::shared_ptr<const kit::ModelAccess> access,
                                                                  std::shared_ptr<platform::HttpClient> session,
                                                                  std::shared_ptr<SafetyIdentifier> safetyIdentifier) {
    Configuration configuration;
    configuration.useHostedProxy = [access] { return access->usesHostedProxy(kit::CloudModelProvider::openAI); };
    configuration.hostedRoute = [access] { return access->hostedRoute(kit::ModelAccess::HostedUpstream::openAI); };
    configuration.reenrollHostedRoute = [access, session] {
        return access->reenrollHostedRoute(kit::ModelAccess::HostedUpstream::openAI, *session);
    };
    configuration.session = std::move(session);
    configuration.safetyIdentifier = [safetyIdentifier] { return safetyIdentifier->value(); };
    return configuration;
}

OpenAIClient::OpenAIClient(Configuration configuration) : budget_(RetryBudget::given(configuration.maxRetries)) {
    configuration_ = std::make_shared<const Configuration>(std::move(configuration));
}

OpenAIClient OpenAIClient::main(std::shared_ptr<const kit::ModelAccess> access,
                                std::shared_ptr<platform::HttpClient> session,
                                std::shared_ptr<SafetyIdentifier> safetyIdentifier) {
    return OpenAIClient(Configuration::standard(std::move(access), std::move(session), std::move(safetyIdentifier)));
}

OpenAIClient OpenAIClient::background(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session,
                                      std::shared_ptr<SafetyIdentifier> safetyIdentifier) {
    Configuration configuration =
        Configuration::standard(std::move(access), std::move(session), std::move(safetyIdentifier));
    configuration.maxRetries = 2;
    return OpenAIClient(std::move(configuration));
}

AsyncStream<ModelEvent> OpenAIClient::stream(const ModelRequest& request) const {
    return startModelStream([client = *this, request](const ModelEventContinuation& continuation) {
        static constexpr RetryRules kRules{kRetryableStatusCodes, kLongestRetryAfter, true};
        runWithRetries([&](bool& yielded) { client.performOnce(request, continuation, yielded); }, kRules,
                       client.budget_, client.configuration_->environment);
    });
}

OpenAIClient::Route OpenAIClient::reenroll(const ModelRequest& request) const {
    try {
        if (!configuration_->reenrollHostedRoute) throw kit::ModelAccess::HostedEnrollmentError::notConfigured();
        return configuration_->reenrollHostedRoute();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw Failure::wrapping(std::current_exception(), Failure::Provider::openAI, Failure::Operation::enrollment,
                                Failure::Phase::transport, true, request.model);
    }
}

void OpenAIClient::performOnce(const ModelRequest& request, const ModelEventContinuation& continuation,
                               bool& yieldedAnyEvent) const {
    const Configuration& configuration = *configuration_;
    const ModelClientEnvironment& environment = configuration.environment;
    std::optional<bool> relayAnswer;
    const auto usesRelay = [&] {
        if (!relayAnswer) relayAnswer = configuration.useHostedProxy && configuration.useHostedProxy();
        return *relayAnswer;
    };

    std::optional<Route> route = configuration.hostedRoute ? configuration.hostedRoute() : std::nullopt;
    if (!route && usesRelay()) route = reenroll(request);
    const std::string key =
        text::trimmingWhitespaceAndNewlines(configuration.apiKey ? configuration.apiKey().value_or("") : "");
    if (!route && key.empty()) {
        const bool relay = usesRelay();
        throw Failure(relay ? AskFailure::relayUnavailable : AskFailure::invalidKey, Failure::Provider::openAI,
                      Failure::Operation::model, Failure::Phase::preflight, relay, request.model, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }

    bool refreshed = false;
    for (;;) {
        const bool hosted = route.has_value();
        platform::HttpRequest urlRequest;
        urlRequest.url = (hosted ? route->base : configuration.baseURL).appendingPathComponent("v1/responses").string();
        urlRequest.method = "POST";
        urlRequest.idleTimeout = kTimeout;
        if (hosted) {
            addRelayHeaders(urlRequest, route->token, request);
        } else {
            urlRequest.setHeader("Authorization", "Bearer " + key);
        }
        urlRequest.setHeader("Content-Type", "application/json");

        ModelRequestMetrics metrics;
        const double serializationStart = environment.uptimeSeconds();
        try {
            urlRequest.body = requestBody(request, configuration.safetyIdentifier ? configuration.safetyIdentifier()
                                                                                  : std::string());
        } catch (const json::JsonError&) {
            throw Failure(AskFailure::malformedResponse, Failure::Provider::openAI, Failure::Operation::model,
                          Failure::Phase::preflight, hosted, request.model, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt);
        }
        metrics.requestBytes = static_cast<std::int64_t>(urlRequest.body->size());
        metrics.serializationMilliseconds = (environment.uptimeSeconds() - serializationStart) * 1000.0;
        metrics.dispatchStarted = environment.uptimeSeconds();

        const bool refresh = withExit(
            [&] {
                const ExchangeFailureContext failureContext{Failure::Provider::openAI, Failure::Operation::model,
                                                            hosted, request.model};
                std::optional<OpenAIStreamDecoder> decoder;
                const StreamedExchange answer = exchangeStreaming(
                    *configuration.session, urlRequest, failureContext,
                    [&](const platform::HttpResponseHead& head) { return hosted && !refreshed && head.status == 401; },
                    [&](const platform::HttpResponseHead& head) {
                        decoder.emplace(StreamDecodingContext{
                            request, hosted, head, metrics, environment, yieldedAnyEvent,
                            [&](ModelEvent event) { continuation.yield(std::move(event)); }});
                    },
                    [&](std::string_view line) { decoder->line(line); });
                switch (answer.outcome) {
                case StreamedExchange::Outcome::stoppedAtHead: return true;
                case StreamedExchange::Outcome::errorAnswer:
                    throw Failure::http(answer.head, answer.errorBody, Failure::Provider::openAI,
                                        Failure::Operation::model, hosted, request.model);
                case StreamedExchange::Outcome::streamed: break;
                }
                decoder->finish();
                return false;
            },
            [&]() noexcept { metrics.record("openai", request, *environment.diagnostics, *environment.clock); });
        if (!refresh) return;
        route = reenroll(request);
        refreshed = true;
    }
}

} // namespace vesk::models
