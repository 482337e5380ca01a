#include "ModelClients/Streaming/RetryLoop.h"

#include "Base/Concurrency/Cancellation.h"

#include <algorithm>

namespace vesk::models {

namespace {

bool budgetAllows(const ModelServiceFailure& failure, const RetryBudget& budget, int counter) {
    if (failure.failure() == kit::AskFailure::providerUnavailable && budget.recoversTransientAvailability) {
        if (budget.maxRetries > 1) return counter < budget.maxRetries;
        const auto& retryAfter = failure.retryAfterSeconds();
        return counter == 0 && (budget.maxRetries == 1 || !retryAfter || *retryAfter <= 2);
    }
    return budget.maxRetries >= 1 && counter < budget.maxRetries;
}

} // namespace

std::optional<std::chrono::nanoseconds> retryDelay(const ModelServiceFailure& failure, const RetryRules& rules,
                                                   const RetryBudget& budget, int counter, bool yieldedAnyEvent,
                                                   std::chrono::nanoseconds jitter) {
    if (failure.phase() != ModelServiceFailure::Phase::response) return std::nullopt;
    const auto& status = failure.httpStatus();
    if (!status || std::find(rules.retryableStatuses.begin(), rules.retryableStatuses.end(), *status) ==
                       rules.retryableStatuses.end()) {
        return std::nullopt;
    }
    if (failure.failure() == kit::AskFailure::cancelled || failure.failure() == kit::AskFailure::exhaustedQuota) {
        return std::nullopt;
    }
    if (!budgetAllows(failure, budget, counter) || yieldedAnyEvent) return std::nullopt;

    long long retryAfter = failure.retryAfterSeconds().value_or(0);
    if (retryAfter > rules.retryAfterLimitSeconds) {
        // A server that asks for a longer pause than we are willing to hold a
        // request open gets the failure back instead of a parked request.
        if (rules.refuseLongerRetryAfter) return std::nullopt;
        retryAfter = rules.retryAfterLimitSeconds;
    }
    const std::chrono::nanoseconds serverWait = std::chrono::seconds(retryAfter);
    const std::chrono::nanoseconds backoff = std::chrono::seconds(counter == 0 ? 1 : 4) + jitter;
    return std::max(serverWait, backoff);
}

void runWithRetries(const std::function<void(bool& yieldedAnyEvent)>& attempt, const RetryRules& rules,
                    const RetryBudget& budget, const ModelClientEnvironment& environment) {
    for (int counter = 0;; ++counter) {
        checkCancellation();
        bool yieldedAnyEvent = false;
        try {
            attempt(yieldedAnyEvent);
            return;
        } catch (const ModelServiceFailure& failure) {
            const auto wait =
                retryDelay(failure, rules, budget, counter, yieldedAnyEvent, environment.retryJitter());
            if (!wait) throw;
            environment.clock->sleep(*wait, CancellationToken::current());
        }
    }
}

} // namespace vesk::models
