#include "ModelClients/WebSearch/AnthropicWebSearchProvider.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Streaming/StreamDecoding.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

namespace vesk::models {

using Failure = ModelServiceFailure;

// ---- decoding -----------------------------------------------------------------

namespace {

/// The collected texts as one tidy sentence run: single spaces, no space
/// before closing punctuation or after an opening bracket.
std::string tidiedAnswer(const std::vector<std::string>& texts) {
    static const Regex kRuns(R"(\s+)");
    static const Regex kBeforeClosing(R"(\s+([.,;:!?%)\]]))");
    static const Regex kAfterOpening(R"(([(\[])\s+)");
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) joined += (i ? " " : "") + texts[i];
    joined = kRuns.replaceAll(joined, " ");
    joined = kBeforeClosing.replaceAll(joined, "$1");
    joined = kAfterOpening.replaceAll(joined, "$1");
    return text::trimmingWhitespaceAndNewlines(joined);
}

} // namespace

WebSearchAnswer AnthropicWebSearchDecoder::decode(std::string_view body, std::string_view query, int limit,
                                                  const ServiceError& serviceError, Date now) {
    json::Value document;
    try {
        document = json::parse(body);
    } catch (const json::JsonError&) {
        throw WebAccessError(WebAccessErrorCase::invalidResponse);
    }
    const json::Value* content = member(document, "content");
    if (!content || !content->is_array() ||
        !std::all_of(content->begin(), content->end(), [](const json::Value& v) { return v.is_object(); })) {
        throw WebAccessError(WebAccessErrorCase::invalidResponse);
    }

    std::vector<std::string> texts;
    std::vector<WebSearchResult> results;
    std::optional<json::Value> toolError;
    for (const json::Value& block : *content) {
        const auto type = stringMember(block, "type");
        if (type == "text") {
            std::string text = text::trimmingWhitespaceAndNewlines(stringMember(block, "text").value_or(""));
            if (!text.empty()) texts.push_back(std::move(text));
        } else if (type == "web_search_tool_result") {
            const json::Value* items = member(block, "content");
            if (items && items->is_object()) {
                toolError = *items;
            } else if (items && items->is_array() &&
                       std::all_of(items->begin(), items->end(), [](const json::Value& v) { return v.is_object(); })) {
                for (const json::Value& item : *items) {
                    auto url = stringMember(item, "url");
                    if (!url || url->empty()) continue;
                    results.emplace_back(stringMember(item, "title").value_or(""), std::move(*url), "",
                                         stringMember(item, "page_age"));
                }
            }
        }
    }
    const std::string answerText = tidiedAnswer(texts);

    if (toolError) {
        const json::Value object{{"error", *toolError}};
        if (serviceError) std::rethrow_exception(serviceError(object));
        throw WebAccessError(stringMember(*toolError, "error_code") == "too_many_requests"
                                 ? WebAccessErrorCase::rateLimited
                                 : WebAccessErrorCase::unavailable);
    }

    WebSearchAnswer answer;
    answer.query = std::string(query);
    answer.fetchedAt = now;
    if (!results.empty()) {
        std::set<std::string> seen;
        const std::size_t keep = static_cast<std::size_t>(std::max(limit, 1));
        for (WebSearchResult& result : results) {
            if (!seen.insert(result.url).second) continue;
            if (answer.results.size() < keep) answer.results.push_back(std::move(result));
        }
        if (!answerText.empty()) answer.directAnswer = answerText;
        return answer;
    }
    if (answerText.empty()) throw WebAccessError(WebAccessErrorCase::invalidResponse);
    answer.directAnswer = answerText;
    return answer;
}

// ---- the provider ----------------------------------------------------------------

AnthropicWebSearchProvider::Configuration AnthropicWebSearchProvider::Configuration::standard(
    std::shared_ptr<const kit::ModelAccess> access, std::shared_ptr<platform::HttpClient> session) {
    Configuration configuration;
    configuration.session = std::move(session);
    configuration.useHostedProxy = [access] { return access->usesHostedProxy(); };
    configuration.hostedProxyBaseURL = [access] { return access->hostedProxyURL(); };
    configuration.hostedProxyToken = [access] { return access->hostedProxyDeviceToken(); };
    return configuration;
}

AnthropicWebSearchProvider::AnthropicWebSearchProvider(Configuration configuration)
    : configuration_(std::move(configuration)) {}

std::string AnthropicWebSearchProvider::defaultModel() { return std::string(kit::ModelPreferences::kAnthropicHaiku55); }

std::string AnthropicWebSearchProvider::body(const WebSearchQuery& query, std::string_view model) {
    const bool norwegian = text::lowercased(query.language).starts_with("no");
    std::string prompt = (norwegian ? "Søk på nettet og svar på: " : "Search the web and answer: ") + query.text;
    if (query.freshness == WebFreshness::day || query.freshness == WebFreshness::week) {
        prompt += norwegian ? "\n\nDette må være helt ferskt. Prioriter de nyeste kildene og ta med datoen."
                            : "\n\nThis must be current. Prioritise the newest sources and include the date.";
    }
    json::Value body = json::Value::object();
    body["model"] = std::string(model);
    body["max_tokens"] = kMaxTokens;
    body["system"] = std::string(kSystemPrompt);
    body["messages"] = json::Value::array({json::Value{{"role", "user"}, {"content", prompt}}});
    body["tools"] = json::Value::array(
        {json::Value{{"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 1}}});
    if (model == kit::ModelPreferences::kAnthropicHaiku55) body["output_config"] = json::Value{{"effort", "low"}};
    return json::write(body, json::WriteOptions::canonical());
}

WebSearchAnswer AnthropicWebSearchProvider::search(const WebSearchQuery& query) {
    const Configuration& configuration = configuration_;
    const bool relay = configuration.useHostedProxy && configuration.useHostedProxy();
    const std::string model = configuration.model ? configuration.model() : defaultModel();
    const auto preflight = [&](bool relayFlag) {
        return Failure(kit::AskFailure::relayUnavailable, Failure::Provider::anthropic, Failure::Operation::webSearch,
                       Failure::Phase::preflight, relayFlag, model, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt);
    };
    if (!relay) throw preflight(false);
    const auto base = configuration.hostedProxyBaseURL ? configuration.hostedProxyBaseURL() : std::nullopt;
    if (!base) throw preflight(true);
    const auto token = configuration.hostedProxyToken ? configuration.hostedProxyToken() : std::nullopt;
    if (!token || token->empty()) throw preflight(true);

    platform::HttpRequest request;
    request.url = base->appendingPathComponent("v1/messages").string();
    request.method = "POST";
    request.idleTimeout = kTimeout;
    request.setHeader("Authorization", "Bearer " + *token);
    request.setHeader("anthropic-version", "2023-06-01");
    request.setHeader("Content-Type", "application/json");
    request.body = body(query, model);

    platform::HttpResponse response;
    try {
        response = configuration.session->data(request);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw Failure::wrapping(std::current_exception(), Failure::Provider::anthropic, Failure::Operation::webSearch,
                                Failure::Phase::transport, true, model);
    }
    if (response.head.status < 200 || response.head.status > 299) {
        throw Failure::http(response.head, response.body, Failure::Provider::anthropic, Failure::Operation::webSearch,
                            true, model);
    }
    const AnthropicWebSearchDecoder::ServiceError serviceError = [&](const json::Value& object) {
        return std::make_exception_ptr(Failure::streamError(object, Failure::Provider::anthropic,
                                                            Failure::Operation::webSearch, true, model,
                                                            &response.head));
    };
    try {
        return AnthropicWebSearchDecoder::decode(response.body, query.text, query.count, serviceError,
                                                 configuration.clock->now());
    } catch (const Failure&) {
        throw;
    } catch (...) {
        throw Failure::wrapping(std::current_exception(), Failure::Provider::anthropic, Failure::Operation::webSearch,
                                Failure::Phase::decode, true, model, &response.head);
    }
}

} // namespace vesk::models
