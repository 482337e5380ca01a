#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Clock.h"
#include "ModelClients/WebSearch/WebSearching.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Http/URL.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::models {

/// Reads a Messages answer of one web-search call into a search answer.
struct AnthropicWebSearchDecoder {
    AnthropicWebSearchDecoder() = delete;

    /// Turns the object {"error": tool error} into the error to throw.
    using ServiceError = std::function<std::exception_ptr(const json::Value& object)>;

    /// The answer of `body`: the joined, tidied text blocks as the direct
    /// answer and the hits of the web-search results (first of each URL
    /// wins, at most max(`limit`, 1)). A tool error block fails through
    /// `serviceError`, else as rate limited ("too_many_requests") or
    /// unavailable; a body that is not an object with a "content" array of
    /// objects, or that holds neither text nor hits, fails as
    /// WebAccessError invalidResponse.
    static WebSearchAnswer decode(std::string_view body, std::string_view query, int limit,
                                  const ServiceError& serviceError, Date now);
};

/// The web-search backend named "Claude": one unstreamed Messages call
/// through the hosted relay with the provider's hosted web-search tool. It
/// has no direct path, never re-enrols, never retries and adds no metering
/// headers. The settings closures are read afresh at each search.
class AnthropicWebSearchProvider final : public WebSearching {
public:
    /// The idle time-out of the call.
    static constexpr std::chrono::seconds kTimeout{20};
    static constexpr int kMaxTokens = 700;
    static constexpr std::string_view kSystemPrompt =
        "You run one web search and report what it found. Answer in one to three plain sentences, no preamble, no "
        "bullet points, no markdown. Lead with the fact that was asked for. If the search does not answer it, say "
        "so in one sentence rather than guessing. Include the relevant date or figure when there is one. Answer in "
        "the same language as the question.";

    struct Configuration {
        std::shared_ptr<platform::HttpClient> session;
        std::function<std::string()> model = [] { return defaultModel(); };
        /// Carried for callers; the search never reads it.
        std::function<std::optional<std::string>()> apiKey = [] { return std::optional<std::string>(); };
        /// Carried for callers; the search never reads it.
        std::string baseURL = "https://api.anthropic.com/";
        std::function<bool()> useHostedProxy;
        std::function<std::optional<platform::URL>()> hostedProxyBaseURL;
        std::function<std::optional<std::string>()> hostedProxyToken;
        /// The fetch time of answers.
        std::shared_ptr<const Clock> clock = SystemClock::shared();

        /// The relay settings read from `access`.
        static Configuration standard(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session);
    };

    explicit AnthropicWebSearchProvider(Configuration configuration);

    /// "claude-haiku-5-5".
    static std::string defaultModel();

    WebSearchAnswer search(const WebSearchQuery& query) override;

    /// The request body, keys sorted: the prompt in the query's language
    /// (Norwegian when it begins with "no"), with the freshness sentence for
    /// `day` and `week`.
    static std::string body(const WebSearchQuery& query, std::string_view model);

private:
    Configuration configuration_;
};

} // namespace vesk::models
