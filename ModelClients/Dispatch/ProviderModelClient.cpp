#include "ModelClients/Dispatch/ProviderModelClient.h"

#include "VeskKit/Services/Metering/ModelPreferences.h"
#include "VeskKit/Services/Metering/ModelTask.h"

namespace vesk::models {

using kit::CloudModelProvider;
using kit::ModelPreferences;

ProviderModelClient::ProviderModelClient(std::shared_ptr<const ModelClient> anthropic,
                                         std::shared_ptr<const ModelClient> openAI,
                                         std::function<bool()> routeAvailable,
                                         std::shared_ptr<HostedProviderAvailability> availability,
                                         std::shared_ptr<const Clock> clock)
    : anthropic_(std::move(anthropic)),
      openAI_(std::move(openAI)),
      routeAvailable_(std::move(routeAvailable)),
      availability_(std::move(availability)),
      clock_(std::move(clock)) {}

namespace {

std::function<bool()> bothUpstreamsOnRelay(const std::shared_ptr<const kit::ModelAccess>& access) {
    return [access] {
        return access->usesHostedProxy(CloudModelProvider::anthropic) &&
               access->usesHostedProxy(CloudModelProvider::openAI);
    };
}

} // namespace

ProviderModelClient ProviderModelClient::main(std::shared_ptr<const kit::ModelAccess> access,
                                              std::shared_ptr<platform::HttpClient> session,
                                              std::shared_ptr<SafetyIdentifier> safetyIdentifier) {
    return ProviderModelClient(std::make_shared<AnthropicClient>(AnthropicClient::main(access, session)),
                               std::make_shared<OpenAIClient>(OpenAIClient::main(access, session, safetyIdentifier)),
                               bothUpstreamsOnRelay(access));
}

ProviderModelClient ProviderModelClient::background(std::shared_ptr<const kit::ModelAccess> access,
                                                    std::shared_ptr<platform::HttpClient> session,
                                                    std::shared_ptr<SafetyIdentifier> safetyIdentifier) {
    return ProviderModelClient(
        std::make_shared<AnthropicClient>(AnthropicClient::background(access, session)),
        std::make_shared<OpenAIClient>(OpenAIClient::background(access, session, safetyIdentifier)),
        bothUpstreamsOnRelay(access));
}

ProviderModelClient::Resolution ProviderModelClient::resolve(const ModelRequest& request) {
    ModelRequest resolved = request;
    std::optional<CloudModelProvider> provider = request.providerOverride;
    std::string id = ModelPreferences::activeModelID(request.model);
    if (id != request.model) {
        provider = ModelPreferences::provider(id);
        resolved.providerOverride = provider;
    }
    if (!provider) provider = ModelPreferences::provider(id);
    if (!provider) {
        id = ModelPreferences::model(kit::modelTask(request.usageLane), CloudModelProvider::openAI);
        provider = ModelPreferences::provider(id).value_or(CloudModelProvider::openAI);
    }
    resolved.model = std::move(id);
    return Resolution{*provider, std::move(resolved)};
}

AsyncStream<ModelEvent> ProviderModelClient::stream(const ModelRequest& request) const {
    Resolution resolution = resolve(request);
    if (resolution.provider == CloudModelProvider::openAI) return openAI_->stream(resolution.request);
    return HostedProviderFallback::stream(resolution.request, anthropic_, openAI_, availability_, routeAvailable_,
                                          clock_);
}

} // namespace vesk::models
