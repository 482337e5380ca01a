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

/// The cases of AnthropicClientError.
enum class AnthropicClientErrorCase {
    hostedUnavailable,
    hostedRateLimited,
    httpError,
    missingAPIKey,
    rejectedAPIKey,
    providerRefusal
};

inline constexpr std::pair<AnthropicClientErrorCase, std::string_view> kAnthropicClientErrorCaseRaw[] = {
    {AnthropicClientErrorCase::hostedUnavailable, "hostedUnavailable"},
    {AnthropicClientErrorCase::hostedRateLimited, "hostedRateLimited"},
    {AnthropicClientErrorCase::httpError, "httpError"},
    {AnthropicClientErrorCase::missingAPIKey, "missingAPIKey"},
    {AnthropicClientErrorCase::rejectedAPIKey, "rejectedAPIKey"},
    {AnthropicClientErrorCase::providerRefusal, "providerRefusal"},
};

constexpr std::string_view toString(AnthropicClientErrorCase errorCase) {
    return rawCode(kAnthropicClientErrorCaseRaw, errorCase);
}

/// The Messages client's own failure vocabulary, known to the ask failure
/// classifier. The request path reports every failure as a
/// ModelServiceFailure instead; `what()` is the user-facing description.
class AnthropicClientError : public CaseError<AnthropicClientErrorCase> {
public:
    static AnthropicClientError hostedUnavailable(int status);
    static AnthropicClientError hostedRateLimited(std::optional<int> retryAfterSeconds);
    /// The body is kept for classification; it is not part of the text.
    static AnthropicClientError httpError(int status, std::string body);
    static AnthropicClientError missingAPIKey();
    static AnthropicClientError rejectedAPIKey();
    static AnthropicClientError providerRefusal();

    int status() const noexcept { return status_; }
    const std::optional<int>& retryAfterSeconds() const noexcept { return retryAfter_; }
    const std::string& body() const noexcept { return body_; }

private:
    AnthropicClientError(Case errorCase, std::string message, int status = 0, std::optional<int> retryAfter = {},
                         std::string body = {});
    int status_;
    std::optional<int> retryAfter_;
    std::string body_;
};

/// The model client for the Anthropic Messages format. Every request goes
/// through the makers' hosted relay, authenticated by the device token; the
/// answer streams back as server-sent events and becomes model events as
/// each line arrives.
///
/// A value type: its credential sources are closures asked afresh at every
/// attempt, so one client serves any number of concurrent streams. Each
/// stream runs on its own task; attempts that fail in the response phase
/// with a transient status are repeated only while nothing was delivered.
/// Every failure reaches the stream as a ModelServiceFailure, cancellation
/// as CancellationError.
class AnthropicClient final : public ModelClient {
public:
    using Route = kit::ModelAccess::HostedRoute;

    /// 429, 500, 503 and 529 (never 502 or 504).
    static constexpr std::array<int, 4> kRetryableStatusCodes{429, 500, 503, 529};
    /// The time-out of a model request: an idle time-out.
    static constexpr std::chrono::seconds kTimeout{60};
    static constexpr std::string_view kAnthropicVersion = "2023-06-01";
    static constexpr std::string_view kHaikuBeta = "thinking-binding-controls-2026-08-01";
    /// The provider's own API address: carried for callers, never used.
    static constexpr std::string_view kProviderBaseURL = "https://api.anthropic.com/";
    /// Requests whose model is at most this many output tokens, without tools
    /// or thinking in their history, run the fast model without thinking.
    static constexpr int kThinkingTokenBoundary = 512;

    struct Configuration {
        /// A provider key: carried for callers, never read here.
        std::function<std::optional<std::string>()> apiKey = [] { return std::optional<std::string>(); };
        std::string baseURL = std::string(kProviderBaseURL);
        /// Whether the relay is the configured way to reach models.
        std::function<bool()> useHostedProxy;
        std::function<std::optional<platform::URL>()> hostedProxyBaseURL;
        std::function<std::optional<std::string>()> hostedProxyToken;
        /// Enrols the device again and gives a fresh route; may throw.
        std::function<Route()> reenrollHostedRoute;
        std::shared_ptr<platform::HttpClient> session;
        /// None: budget 0 with one quick retry of an unavailable provider.
        std::optional<int> maxRetries;
        /// The build's distillation route: distillation requests go to
        /// "v1/memory/distill" with their structured input as the body.
        bool distillationRoute = false;
        ModelClientEnvironment environment = ModelClientEnvironment::standard();

        /// The credential closures read from `access`; re-enrolment through
        /// `session` for the "anthropic" upstream.
        static Configuration standard(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session);
    };

    explicit AnthropicClient(Configuration configuration);

    /// The application's main client: no retry budget.
    static AnthropicClient main(std::shared_ptr<const kit::ModelAccess> access,
                                std::shared_ptr<platform::HttpClient> session);
    /// A client for background work: a retry budget of 2.
    static AnthropicClient background(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session);

    AsyncStream<ModelEvent> stream(const ModelRequest& request) const override;

    /// The Messages body of `request`. Throws JsonError when it cannot be
    /// written (a temperature that is not a finite number).
    static std::string requestBody(const ModelRequest& request);

    const Configuration& configuration() const noexcept { return *configuration_; }
    const RetryBudget& retryBudget() const noexcept { return budget_; }

private:
    void run(const ModelRequest& request, const ModelEventContinuation& continuation) const;
    void performOnce(const ModelRequest& request, const ModelEventContinuation& continuation,
                     bool& yieldedAnyEvent) const;
    void perform(platform::HttpRequest urlRequest, const ModelRequest& request,
                 const ModelEventContinuation& continuation, bool& yieldedAnyEvent) const;
    platform::HttpRequest buildRequest(const Route& route, const ModelRequest& request) const;
    Route reenroll(const ModelRequest& request) const;
    bool usesDistillationRoute(const ModelRequest& request) const;

    std::shared_ptr<const Configuration> configuration_;
    RetryBudget budget_;
};

} // namespace vesk::models
