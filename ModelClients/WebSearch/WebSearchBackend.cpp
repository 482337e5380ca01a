#include "ModelClients/WebSearch/WebSearchBackend.h"

#include "ModelClients/WebSearch/AnthropicWebSearchProvider.h"
#include "ModelClients/WebSearch/CachedWebSearch.h"

#include <utility>

namespace vesk::models {

WebSearchAnswer UnconfiguredWebSearch::search(const WebSearchQuery&) {
    throw WebAccessError(WebAccessErrorCase::notConfigured);
}

BraveWebSearchProvider::BraveWebSearchProvider(std::shared_ptr<platform::HttpClient> session,
                                               std::function<std::optional<std::string>()> apiKey,
                                               std::function<Date()> now)
    : session_(std::move(session)), apiKey_(std::move(apiKey)), now_(std::move(now)) {}

WebSearchAnswer BraveWebSearchProvider::search(const WebSearchQuery&) {
    throw WebAccessError(WebAccessErrorCase::notConfigured);
}

OpenAIWebSearchProvider::Configuration OpenAIWebSearchProvider::Configuration::standard(
    std::shared_ptr<const kit::ModelAccess> access, std::shared_ptr<platform::HttpClient> session) {
    Configuration configuration;
    configuration.useHostedProxy = [access] { return access->usesHostedProxy(); };
    configuration.hostedRoute = [access] { return access->hostedRoute(kit::ModelAccess::HostedUpstream::openAI); };
    configuration.reenrollHostedRoute = [access, session] {
        return access->reenrollHostedRoute(kit::ModelAccess::HostedUpstream::openAI, *session);
    };
    configuration.session = std::move(session);
    return configuration;
}

OpenAIWebSearchProvider::OpenAIWebSearchProvider(Configuration configuration)
    : configuration_(std::move(configuration)) {}

WebSearchAnswer OpenAIWebSearchProvider::search(const WebSearchQuery&) {
    throw WebAccessError(WebAccessErrorCase::notConfigured);
}

WebSearchBackend::WebSearchBackend(std::shared_ptr<const kit::ModelAccess> access,
                                   std::shared_ptr<platform::HttpClient> session)
    : access_(std::move(access)), session_(std::move(session)) {}

std::optional<std::string> WebSearchBackend::liveBackendName() const {
    if (access_ && access_->usesHostedProxy()) return std::string(kOpenAIName);
    return std::nullopt;
}

std::shared_ptr<WebSearching> WebSearchBackend::make(std::string_view name) const {
    std::shared_ptr<WebSearching> backend;
    if (name == kBraveName) {
        backend = std::make_shared<BraveWebSearchProvider>(session_);
    } else if (name == kClaudeName) {
        backend = std::make_shared<AnthropicWebSearchProvider>(
            AnthropicWebSearchProvider::Configuration::standard(access_, session_));
    } else if (name == kOpenAIName) {
        backend = std::make_shared<OpenAIWebSearchProvider>(
            OpenAIWebSearchProvider::Configuration::standard(access_, session_));
    } else {
        return nullptr;
    }
    return std::make_shared<CachedWebSearch>(std::move(backend));
}

std::shared_ptr<WebSearching> WebSearchBackend::makeLive() const {
    if (!access_ || !access_->usesHostedProxy()) return nullptr;
    return make(kOpenAIName);
}

ResolvingWebSearch::ResolvingWebSearch(ResolveName resolveName, Build build)
    : resolveName_(std::move(resolveName)), build_(std::move(build)) {}

ResolvingWebSearch::ResolvingWebSearch(std::shared_ptr<const WebSearchBackend> backends)
    : ResolvingWebSearch([backends] { return backends->liveBackendName(); },
                         [backends](std::string_view name) { return backends->make(name); }) {}

std::optional<std::string> ResolvingWebSearch::currentBackendName() const { return resolveName_(); }

WebSearchAnswer ResolvingWebSearch::search(const WebSearchQuery& query) {
    const std::optional<std::string> name = resolveName_();
    if (!name) throw WebAccessError(WebAccessErrorCase::notConfigured);
    std::shared_ptr<WebSearching> active =
        state_.read([&](const State& state) { return state.activeName == name ? state.active : nullptr; });
    if (!active && state_.read([&](const State& state) { return state.activeName != name; })) {
        std::shared_ptr<WebSearching> built = build_(*name);
        if (!built) throw WebAccessError(WebAccessErrorCase::notConfigured);
        state_.withLock([&](State& state) {
            state.activeName = name;
            state.active = built;
        });
        active = std::move(built);
    }
    if (!active) throw WebAccessError(WebAccessErrorCase::notConfigured);
    return active->search(query);
}

} // namespace vesk::models
