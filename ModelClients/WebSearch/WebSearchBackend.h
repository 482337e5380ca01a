#pragma once

#include "Base/Concurrency/Guarded.h"
#include "ModelClients/WebSearch/WebSearching.h"
#include "Platform/Http/HttpClient.h"
#include "VeskKit/Services/Hosted/ModelAccess.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::models {

/// A backend that refuses every search with WebAccessError notConfigured.
class UnconfiguredWebSearch final : public WebSearching {
public:
    WebSearchAnswer search(const WebSearchQuery& query) override;
};

/// The backend named "Brave Search": present but switched off in this
/// system. Every search fails with notConfigured; nothing is sent and none
/// of its fields is read.
class BraveWebSearchProvider final : public WebSearching {
public:
    static constexpr std::string_view kEndpoint = "https://api.search.brave.com/res/v1/web/search";

    BraveWebSearchProvider(std::shared_ptr<platform::HttpClient> session,
                           std::function<std::optional<std::string>()> apiKey = {}, std::function<Date()> now = {});

    WebSearchAnswer search(const WebSearchQuery& query) override;

private:
    std::shared_ptr<platform::HttpClient> session_;
    std::function<std::optional<std::string>()> apiKey_;
    std::function<Date()> now_;
};

/// The backend named "OpenAI": the Responses API's own web-search tool,
/// directly with a key or through the relay. It belongs to the web-access
/// subsystem, which supplies its search; until that lands here its search
/// fails with notConfigured and sends nothing.
class OpenAIWebSearchProvider final : public WebSearching {
public:
    using Route = kit::ModelAccess::HostedRoute;

    struct Configuration {
        std::shared_ptr<platform::HttpClient> session;
        std::function<std::optional<std::string>()> apiKey = [] { return std::optional<std::string>(); };
        std::function<bool()> useHostedProxy;
        std::function<std::optional<Route>()> hostedRoute;
        std::function<Route()> reenrollHostedRoute;

        /// The relay flag (the general switch), the OpenAI route and its
        /// re-enrolment through `session`, read from `access`.
        static Configuration standard(std::shared_ptr<const kit::ModelAccess> access,
                                      std::shared_ptr<platform::HttpClient> session);
    };

    explicit OpenAIWebSearchProvider(Configuration configuration);

    WebSearchAnswer search(const WebSearchQuery& query) override;

    const Configuration& configuration() const noexcept { return configuration_; }

private:
    Configuration configuration_;
};

/// Names and builds the search backends.
class WebSearchBackend {
public:
    static constexpr std::string_view kClaudeName = "Claude";
    static constexpr std::string_view kOpenAIName = "OpenAI";
    static constexpr std::string_view kBraveName = "Brave Search";

    WebSearchBackend(std::shared_ptr<const kit::ModelAccess> access, std::shared_ptr<platform::HttpClient> session);

    /// "OpenAI" while model calls go through the relay; otherwise none.
    std::optional<std::string> liveBackendName() const;
    /// The backend of a name (compared exactly), wrapped in its own answer
    /// cache; none for any other name.
    std::shared_ptr<WebSearching> make(std::string_view name) const;
    /// The live backend, or none.
    std::shared_ptr<WebSearching> makeLive() const;

private:
    std::shared_ptr<const kit::ModelAccess> access_;
    std::shared_ptr<platform::HttpClient> session_;
};

/// Searches through whichever backend is live at the moment of the search,
/// building it again only when its name changes (a new backend starts with
/// an empty cache). Safe to use from several threads; the backend is
/// searched outside the lock, so a name change during a search replaces the
/// stored backend without disturbing the search in flight.
class ResolvingWebSearch final : public WebSearching {
public:
    using ResolveName = std::function<std::optional<std::string>()>;
    using Build = std::function<std::shared_ptr<WebSearching>(std::string_view name)>;

    ResolvingWebSearch(ResolveName resolveName, Build build);
    /// The live backend name and the builder of `backends`.
    explicit ResolvingWebSearch(std::shared_ptr<const WebSearchBackend> backends);

    /// Fails with notConfigured without a live name, a backend for it or a
    /// built backend; otherwise the backend's answer or failure.
    WebSearchAnswer search(const WebSearchQuery& query) override;
    /// What `resolveName` gives now (not the backend last built).
    std::optional<std::string> currentBackendName() const;

private:
    struct State {
        std::optional<std::string> activeName;
        std::shared_ptr<WebSearching> active;
    };

    ResolveName resolveName_;
    Build build_;
    Guarded<State> state_;
};

} // namespace vesk::models
