#include "ModelClients/Dispatch/HostedProviderFallback.h"

#include "Base/Identifiers/UUIDv7.h"
#include "ModelClients/Failures/ModelServiceFailure.h"
#include "ModelClients/Streaming/StreamedExchange.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <chrono>
#include <utility>

namespace vesk::models {

using Failure = ModelServiceFailure;

const std::shared_ptr<HostedProviderAvailability>& HostedProviderAvailability::shared() {
    static const auto instance = std::make_shared<HostedProviderAvailability>();
    return instance;
}

bool HostedProviderAvailability::record(std::exception_ptr error, double now) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Failure& failure) {
        const bool quotaAtProvider =
            failure.usesHostedProxy() && failure.provider() == Failure::Provider::anthropic &&
            failure.operation() == Failure::Operation::model && failure.phase() == Failure::Phase::response &&
            failure.httpStatus() == 400 && failure.quotaOwner() == Failure::QuotaOwner::provider;
        if (!quotaAtProvider) return false;
        retryAt_.withLock([&](double& retryAt) { retryAt = now + kUnavailableSeconds; });
        return true;
    } catch (...) {
    }
    return false;
}

bool HostedProviderAvailability::isUnavailable(double now) const {
    return retryAt_.read([&](const double& retryAt) { return now < retryAt; });
}

void HostedProviderAvailability::clear() {
    retryAt_.withLock([](double& retryAt) { retryAt = 0; });
}

double HostedProviderAvailability::retryAt() const { return retryAt_.snapshot(); }

bool HostedProviderFallback::isEligible(const ModelRequest& request) {
    return request.model == kit::ModelPreferences::kAnthropicHaiku55 && !request.providerOverride &&
           !request.memoryDistillationInput &&
           (request.usageLane == kit::UsageLane::ask || request.usageLane == kit::UsageLane::computerUse) &&
           static_cast<bool>(request.authorizeHostedFallback);
}

ModelRequest HostedProviderFallback::alternateRequest(const ModelRequest& request) {
    ModelRequest alternate = request;
    alternate.model = std::string(kit::ModelPreferences::kOpenAISol);
    alternate.billingDispatchID = UUIDv7::generate();
    alternate.providerOverride = kit::CloudModelProvider::openAI;
    return alternate;
}

namespace {

/// Hands every event of `source` on, checking for cancellation before each.
/// Returns whether any event was handed on.
void forward(AsyncStream<ModelEvent> source, const ModelEventContinuation& continuation, bool* yieldedAny = nullptr) {
    while (auto event = source.next()) {
        checkCancellation();
        continuation.yield(std::move(*event));
        if (yieldedAny) *yieldedAny = true;
    }
}

} // namespace

AsyncStream<ModelEvent> HostedProviderFallback::stream(const ModelRequest& request,
                                                       std::shared_ptr<const ModelClient> primary,
                                                       std::shared_ptr<const ModelClient> alternate,
                                                       std::shared_ptr<HostedProviderAvailability> availability,
                                                       std::function<bool()> routeAvailable,
                                                       std::shared_ptr<const Clock> clock) {
    return startModelStream([=](const ModelEventContinuation& continuation) {
        const auto uptime = [&] { return std::chrono::duration<double>(clock->monotonicNow()).count(); };
        const auto switchToAlternate = [&](bool afterFailure) {
            checkCancellation();
            if (!routeAvailable()) {
                throw Failure(kit::AskFailure::providerUnavailable, Failure::Provider::anthropic,
                              Failure::Operation::model, Failure::Phase::preflight, true, request.model,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            }
            request.authorizeHostedFallback(afterFailure);
            ModelRequest switched = alternateRequest(request);
            continuation.yield(ModelEvent{ModelEvent::RoutedModel{switched.model}});
            forward(alternate->stream(switched), continuation);
        };

        try {
            const bool eligible = isEligible(request);
            if (eligible && routeAvailable() && availability->isUnavailable(uptime())) {
                switchToAlternate(false);
                return;
            }
            bool yieldedAny = false;
            try {
                forward(primary->stream(request), continuation, &yieldedAny);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                const bool recorded = availability->record(error, uptime());
                if (!eligible || yieldedAny || isTaskCancelled() || !recorded || !routeAvailable()) throw;
                switchToAlternate(true);
                return;
            }
            if (routeAvailable()) availability->clear();
        } catch (...) {
            // However the stream ends while its task is cancelled, the
            // consumer is told it was cancelled.
            if (isTaskCancelled()) throw CancellationError();
            throw;
        }
    });
}

} // namespace vesk::models
