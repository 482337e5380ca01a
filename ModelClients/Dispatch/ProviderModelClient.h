#pragma once

#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/Dispatch/HostedProviderFallback.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "ModelClients/Vocabulary/ModelClient.h"
#include "VeskKit/Services/Metering/CloudModelOption.h"

#include <functional>
#include <memory>
#include <utility>

namespace vesk::models {

/// The model client the rest of the system holds: it picks each request's
/// provider and final model id and streams it through that provider's
/// client. Anthropic requests go through the hosted fallback (which may
/// switch once to the OpenAI client); OpenAI requests go straight to it.
/// An immutable value; any number of streams may run at once.
class ProviderModelClient final : public ModelClient {
public:
    /// The provider and the request to send.
    struct Resolution {
        kit::CloudModelProvider provider;
        ModelRequest request;
    };

    /// `routeAvailable` tells whether both upstreams go through the relay.
    ProviderModelClient(std::shared_ptr<const ModelClient> anthropic, std::shared_ptr<const ModelClient> openAI,
                        std::function<bool()> routeAvailable,
                        std::shared_ptr<HostedProviderAvailability> availability = HostedProviderAvailability::shared(),
                        std::shared_ptr<const Clock> clock = SystemClock::shared());

    /// The main clients (no retry budget) over `access`.
    static ProviderModelClient main(std::shared_ptr<const kit::ModelAccess> access,
                                    std::shared_ptr<platform::HttpClient> session,
                                    std::shared_ptr<SafetyIdentifier> safetyIdentifier);
    /// The background clients (retry budget 2) over `access`.
    static ProviderModelClient background(std::shared_ptr<const kit::ModelAccess> access,
                                          std::shared_ptr<platform::HttpClient> session,
                                          std::shared_ptr<SafetyIdentifier> safetyIdentifier);

    /// Retired ids replaced, then the provider by override or catalogue, and
    /// an id no catalogue knows replaced by the lane's default model.
    static Resolution resolve(const ModelRequest& request);

    AsyncStream<ModelEvent> stream(const ModelRequest& request) const override;

    const std::shared_ptr<const ModelClient>& anthropic() const noexcept { return anthropic_; }
    const std::shared_ptr<const ModelClient>& openAI() const noexcept { return openAI_; }

private:
    std::shared_ptr<const ModelClient> anthropic_;
    std::shared_ptr<const ModelClient> openAI_;
    std::function<bool()> routeAvailable_;
    std::shared_ptr<HostedProviderAvailability> availability_;
    std::shared_ptr<const Clock> clock_;
};

} // namespace vesk::models
