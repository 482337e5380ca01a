#include "VeskKit/Services/Hosted/LifecycleCounters.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/Guarded.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Writer.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Http/CurlHttpClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

namespace vesk::kit {

const std::shared_ptr<platform::HttpClient>& AnonymousCounterSession::session() {
    // libcurl's client has no cookie engine, credential store or cache, and
    // follows no redirect.
    static const std::shared_ptr<platform::HttpClient> shared = std::make_shared<platform::CurlHttpClient>();
    return shared;
}

std::optional<int> AnonymousCounterSession::post(platform::HttpClient& session, const platform::HttpRequest& request) {
    try {
        return session.send(request, {}, {}).status;
    } catch (...) {
        // A failed or cancelled exchange counts as no answer.
        return std::nullopt;
    }
}

std::string LifecycleCounters::Payload::json() const {
    json::OrderedValue document = json::OrderedValue::object();
    document["event"] = event;
    if (build) document["build"] = *build;
    return json::write(document, json::WriteOptions::inOrder());
}

struct LifecycleCounters::Core {
    std::shared_ptr<platform::Defaults> defaults;
    RelayURL relayURL;
    Post post;
    TaskStarter start;

    struct State {
        std::optional<std::int64_t> firstOpenInSession;
        bool endpointUnavailable = false;
        std::map<UUID, CancellationSource> requests;
    };
    Guarded<State> state;

    bool bothConsents() const {
        return defaults->boolean(kSetupConsentKey) && defaults->boolean(kAppCountsConsentKey);
    }

    bool canReport() const {
        return bothConsents() && !defaults->boolean(kDeveloperReplayKey) &&
               !state.read([](const State& s) { return s.endpointUnavailable; });
    }

    /// Takes the pending first open when it may be reported, and sends it.
    static void reportPendingFirstOpen(const std::shared_ptr<Core>& core) {
        if (!core->canReport()) return;
        auto build = core->state.withLock([](State& s) { return std::exchange(s.firstOpenInSession, std::nullopt); });
        if (build) send(core, Payload{std::string(kFirstOpenEvent), *build});
    }

    static bool isPermittedRelay(const platform::URL& base) {
        std::string host = base.host();
        std::ranges::transform(host, host.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return base.scheme() == "https" &&
               std::ranges::find(kPermittedRelayHosts, std::string_view(host)) != kPermittedRelayHosts.end() &&
               (!base.port() || *base.port() == 443) && !base.hasUser() && !base.hasPassword() &&
               !base.hasQuery() && !base.hasFragment() && base.path() == "/";
    }

    static void send(const std::shared_ptr<Core>& core, const Payload& payload) {
        if (!core->canReport()) return;
        const auto base = core->relayURL ? core->relayURL() : std::nullopt;
        // Dropped without a word: nothing goes anywhere but the makers' relay.
        if (!base || !isPermittedRelay(*base)) return;
        std::string body;
        try {
            body = payload.json();
        } catch (...) {
            return;
        }

        platform::HttpRequest request;
        request.url = base->appendingPathComponent(kEndpointPath).string();
        request.method = "POST";
        request.idleTimeout = kSendTimeout;
        request.setHeader("Content-Type", "application/json");
        request.setHeader("User-Agent", std::string(kUserAgent));
        request.body = std::move(body);

        const UUID id = UUID::random();
        CancellationSource source;
        core->state.withLock([&](State& s) { s.requests.emplace(id, source); });
        core->start([core, id, token = source.token(), request = std::move(request)] {
            auto finish = [&] { core->state.withLock([&](State& s) { s.requests.erase(id); }); };
            if (!core->canReport() || token.isCancelled()) {
                finish();
                return;
            }
            std::optional<int> status;
            try {
                CancellationBinding binding(token);
                status = core->post(request);
            } catch (...) {
                status.reset();
            }
            if (status && (*status == 404 || *status == 501)) {
                core->state.withLock([](State& s) { s.endpointUnavailable = true; });
            }
            // No retry: the build taken for this send is not put back.
            finish();
        });
    }
};

LifecycleCounters::LifecycleCounters(std::shared_ptr<platform::Defaults> defaults, RelayURL relayURL, Post post,
                                     TaskStarter start)
    : core_(std::make_shared<Core>()) {
    core_->defaults = std::move(defaults);
    core_->relayURL = std::move(relayURL);
    // The session is held by the sends themselves, so one still running at
    // exit never reaches a destroyed session.
    core_->post = post ? std::move(post)
                       : Post([session = AnonymousCounterSession::session()](const platform::HttpRequest& request) {
                             return AnonymousCounterSession::post(*session, request);
                         });
    core_->start = start ? std::move(start) : TaskStarter([](std::function<void()> work) {
        std::thread(std::move(work)).detach();
    });
}

LifecycleCounters::~LifecycleCounters() = default;

bool LifecycleCounters::isEnabled() const { return core_->bothConsents(); }

void LifecycleCounters::setEnabled(bool enabled) {
    const bool consent = enabled && core_->defaults->boolean(kSetupConsentKey);
    try {
        core_->defaults->set(kAppCountsConsentKey, consent);
    } catch (const platform::DefaultsError&) {
        // Kept for this run; the defaults could not persist it.
    }
    if (core_->bothConsents()) {
        Core::reportPendingFirstOpen(core_);
        return; // sends in flight are left alone
    }
    const auto sources = core_->state.read([](const Core::State& s) {
        std::vector<CancellationSource> all;
        for (const auto& [id, source] : s.requests) all.push_back(source);
        return all;
    });
    // Each cancelled task removes its own entry.
    for (auto source : sources) source.cancel();
}

void LifecycleCounters::didOpen(std::int64_t build) {
    if (build < kMinBuild || build > kMaxBuild) return;
    if (core_->defaults->boolean(kDeveloperReplayKey)) return;
    const std::string key = std::string(kOpenedBuildKeyPrefix) + std::to_string(build);
    if (!core_->defaults->boolean(key)) {
        try {
            core_->defaults->set(key, true);
        } catch (const platform::DefaultsError&) {
            // Kept for this run; the defaults could not persist it.
        }
        core_->state.withLock([&](Core::State& s) { s.firstOpenInSession = build; });
    }
    Core::reportPendingFirstOpen(core_);
}

std::size_t LifecycleCounters::requestsInFlight() const {
    return core_->state.read([](const Core::State& s) { return s.requests.size(); });
}

} // namespace vesk::kit
