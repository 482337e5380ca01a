#pragma once

#include "Base/Core/Error.h"
#include "ModelClients/Streaming/ModelClientEnvironment.h"
#include "ModelClients/Streaming/RetryLoop.h"
#include "ModelClients/Streaming/StreamedExchange.h"
#include "ModelClients/Vocabulary/ModelClient.h"
#include "Platform/Http/HttpClient.h"
#include "Platform/Http/URL.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vesk::models {

class SafetyIdentifier;

/// The cases of OpenAIClientError.
enum class OpenAIClientErrorCase { httpError, missingAPIKey };

inline constexpr std::pair<OpenAIClientErrorCase, std::string_view> kOpenAIClientErrorCaseRaw[] = {
    {OpenAIClientErrorCase::httpError, "httpError"},
    {OpenAIClientErrorCase::missingAPIKey, "missingAPIKey"},
};

constexpr std::string_view toString(OpenAIClientErrorCase errorCase) {
    return rawCode(kOpenAIClientErrorCaseRaw, errorCase);
}

/// The Responses client's own failure vocabulary, known to the ask failure
/// classifier; the request path reports ModelServiceFailure instead.
class OpenAIClientError : public CaseError<OpenAIClientErrorCase> {
public:
    /// The body is kept for classification; it is not part of the text.
    static OpenAIClientError httpError(int status, std::string body);
    static OpenAIClientError missingAPIKey();

    int status() const noexcept { return status_; }
    const std::string& body() const noexcept { return body_; }

private:
    OpenAIClientError(Case errorCase, std::string message, int status = 0, std::string body = {});
    int status_;
    std::string body_;
};

/// The model client for the OpenAI Responses API. It reaches the API through
/// the hosted relay (device token) whenever a relay route exists, else
/// directly with an API key; the answer streams back as server-sent events
/// and becomes model events as each line arrives.
///
/// A value type with closures asked afresh at every attempt; each stream
/// runs on its own task. Attempts that fail in the response phase with a
/// transient status are repeated only while nothing was delivered. A server
/// that asks to wait longer than `kLongestRetryAfter` is not waited for:
/// its failure ends the stream. Every failure reaches the stream as a
/// ModelServiceFailure, cancellation as CancellationError.
class OpenAIClient final : public ModelClient {
public:
    using Route = kit::ModelAccess::HostedRoute;

    static constexpr std::array<int, 7> kRetryableStatusCodes{408, 409, 429, 500, 502, 503, 504};
    static constexpr std::chrono::seconds kTimeout{60};
    /// The longest Retry-After a retry waits for.
    static constexpr long long kLongestRetryAfter = 300;
    static constexpr std::string_view kProviderBaseURL = "https://api.openai.com/";

    struct Configuration {
        /// The direct API key; the application supplies none.
        std::function<std::optional<std::string>()> apiKey = [] { return std::optional<std::string>(); };
        /// The direct route's base address.
        platform::URL baseURL = *platform::URL::parse(kProviderBaseURL);
        std::function<bool()> useHostedProxy;
        /// The current relay route for the OpenAI upstream, if one is stored.
        std::function<std::optional<Route>()> hostedRoute;
        std::function<Route()> reenrollHostedRoute;
        std::shared_ptr<platform::HttpClient> session;
        std::optional<int> maxRetries;
        /// The installation's safety identifier.
        std::function<std::string()> safetyIdentifier;
        ModelClientEnvironment environment = ModelClientEnvironment::standard();

        /// The credential closures read from `access` for the "openai"
        /// upstream, re-enrolment through `session`.
        static Configuration standard(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session,
                                      std::shared_ptr<SafetyIdentifier> safetyIdentifier);
    };

    explicit OpenAIClient(Configuration configuration);

    static OpenAIClient main(std::shared_ptr<const kit::ModelAccess> access,
                             std::shared_ptr<platform::HttpClient> session,
                             std::shared_ptr<SafetyIdentifier> safetyIdentifier);
    /// A retry budget of 2.
    static OpenAIClient background(std::shared_ptr<const kit::ModelAccess> access,
                                   std::shared_ptr<platform::HttpClient> session,
                                   std::shared_ptr<SafetyIdentifier> safetyIdentifier);

    AsyncStream<ModelEvent> stream(const ModelRequest& request) const override;

    /// The Responses body. Throws JsonError when it cannot be written.
    static std::string requestBody(const ModelRequest& request, std::string_view safetyIdentifier);
    /// The input items of `messages` (a JSON array as text).
    static std::string inputItems(const std::vector<ChatMessage>& messages);

    const Configuration& configuration() const noexcept { return *configuration_; }
    const RetryBudget& retryBudget() const noexcept { return budget_; }

private:
    void performOnce(const ModelRequest& request, const ModelEventContinuation& continuation,
                     bool& yieldedAnyEvent) const;
    Route reenroll(const ModelRequest& request) const;

    std::shared_ptr<const Configuration> configuration_;
    RetryBudget budget_;
};

} // namespace vesk::models
