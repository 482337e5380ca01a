#pragma once

#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Streaming/ModelClientEnvironment.h"

#include <chrono>
#include <functional>
#include <optional>
#include <span>

namespace vesk::models {

/// What a provider client's retry loop may repeat, and how it treats the
/// server's Retry-After value.
struct RetryRules {
    /// The response-phase HTTP statuses worth another attempt.
    std::span<const int> retryableStatuses;
    /// The longest Retry-After the loop honours, in seconds.
    long long retryAfterLimitSeconds = 60;
    /// What a longer value does: false waits for the limit, true gives up
    /// (the failure is rethrown as one that is not retried).
    bool refuseLongerRetryAfter = false;
};

/// The retry budget of one client value.
struct RetryBudget {
    int maxRetries = 0;
    /// True when no budget was given: one quick retry of a
    /// provider-unavailable answer.
    bool recoversTransientAvailability = true;

    /// The budget of a client built with `maxRetries` (none: 0, quick
    /// recovery on).
    static RetryBudget given(std::optional<int> maxRetries) {
        return {maxRetries.value_or(0), !maxRetries.has_value()};
    }
};

/// How long to wait before retry number `counter` + 1 after `failure`, or
/// nothing when the failure is not retried: only a response-phase failure
/// with a retryable status that is neither a cancellation nor exhausted
/// quota, before anything was delivered, within the budget. The wait is the
/// larger of the (capped) Retry-After value and a base of 1 s (first retry)
/// or 4 s (later ones) plus `jitter`.
std::optional<std::chrono::nanoseconds> retryDelay(const ModelServiceFailure& failure, const RetryRules& rules,
                                                   const RetryBudget& budget, int counter, bool yieldedAnyEvent,
                                                   std::chrono::nanoseconds jitter);

/// Runs `attempt` until it returns, repeating it after a failure that
/// `retryDelay` allows, waiting on the environment's clock. Cancellation is
/// checked before every attempt and ends a wait; every other error is
/// rethrown unchanged. `attempt` sets the flag it is given once it has
/// delivered anything.
void runWithRetries(const std::function<void(bool& yieldedAnyEvent)>& attempt, const RetryRules& rules,
                    const RetryBudget& budget, const ModelClientEnvironment& environment);

} // namespace vesk::models
