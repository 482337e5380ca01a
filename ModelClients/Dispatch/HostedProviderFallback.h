#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Clock.h"
#include "ModelClients/Vocabulary/ModelClient.h"

#include <exception>
#include <functional>
#include <memory>

namespace vesk::models {

/// Until when the relay's Anthropic upstream counts as out of provider quota,
/// for the whole process. Times are seconds of monotonic uptime.
class HostedProviderAvailability {
public:
    /// How long a provider-quota failure keeps the primary unavailable.
    static constexpr double kUnavailableSeconds = 900;

    HostedProviderAvailability() = default;
    HostedProviderAvailability(const HostedProviderAvailability&) = delete;
    HostedProviderAvailability& operator=(const HostedProviderAvailability&) = delete;

    /// The process-wide record, made on first use.
    static const std::shared_ptr<HostedProviderAvailability>& shared();

    /// Marks the primary unavailable until `now` + 900 s when `error` is a
    /// hosted Anthropic model failure of the response phase with status 400
    /// and the provider as quota owner; returns whether it did.
    bool record(std::exception_ptr error, double now);
    /// Whether the primary is still cooling down at `now`.
    bool isUnavailable(double now) const;
    /// The primary counts as available again.
    void clear();
    double retryAt() const;

private:
    Guarded<double> retryAt_{0.0};
};

/// Streams a request from a primary client and, for a request of the fast
/// Anthropic model in the ask or computer-use lane that carries an
/// authorisation hook, switches once to the alternate client with the
/// alternate OpenAI model: at once while the primary is cooling down, or
/// after the primary failed with a provider-quota failure before yielding
/// anything. Cancellation is never a reason to switch.
struct HostedProviderFallback {
    HostedProviderFallback() = delete;

    /// Whether `request` may ever switch.
    static bool isEligible(const ModelRequest& request);
    /// The request sent to the alternate: model "gpt-6.1-sol", provider
    /// override OpenAI, a fresh dispatch identifier.
    static ModelRequest alternateRequest(const ModelRequest& request);

    /// The consumer's view of one request: events and at most one error.
    /// Runs on a task of its own; ending the stream cancels it (and the
    /// provider stream it is reading).
    static AsyncStream<ModelEvent> stream(const ModelRequest& request, std::shared_ptr<const ModelClient> primary,
                                          std::shared_ptr<const ModelClient> alternate,
                                          std::shared_ptr<HostedProviderAvailability> availability,
                                          std::function<bool()> routeAvailable,
                                          std::shared_ptr<const Clock> clock = SystemClock::shared());
};

} // namespace vesk::models
