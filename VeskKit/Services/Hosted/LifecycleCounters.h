#pragma once

#include "Platform/Http/URL.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {
class Defaults;
class HttpClient;
struct HttpRequest;
} // namespace vesk::platform

namespace vesk::kit {

/// The session the anonymous counters send through: it keeps no cookies,
/// credentials or cache, follows no redirect, and adds nothing that could
/// tell one Mac from another.
struct AnonymousCounterSession {
    AnonymousCounterSession() = delete;

    /// The one session, made on first use.
    static const std::shared_ptr<platform::HttpClient>& session();
    /// Sends `request` through `session` and gives the answer's HTTP status;
    /// none when the exchange failed (or was cancelled). The body is ignored.
    static std::optional<int> post(platform::HttpClient& session, const platform::HttpRequest& request);
};

/// The one anonymous count the app sends, with the user's consent: the first
/// open of each build. The message holds the event name and the build number
/// and nothing else: no account, no device identifier, no token.
///
/// Each build is counted at most once per Mac: its first open is marked in
/// the defaults with or without consent, and is sent at once when the
/// consents allow, or later in the same run when they come. Once the service
/// answers 404 or 501, nothing more is sent in this run.
///
/// All members may be called from any thread (the app calls them on its main
/// queue). Sends run in the background, each as its own task that owns what
/// it touches; withdrawing consent cancels them.
class LifecycleCounters {
public:
    /// Onboarding's consent to share setup progress; only read here.
    static constexpr std::string_view kSetupConsentKey = "vesk.onboarding.anonymousProgressConsentV2";
    /// The user's consent to share app counts.
    static constexpr std::string_view kAppCountsConsentKey = "vesk.lifecycle.appCountsConsentV1";
    /// Followed by the build number in decimal: true once that build opened.
    static constexpr std::string_view kOpenedBuildKeyPrefix = "vesk.lifecycle.openedBuild.";
    /// While true (a developer replays onboarding), nothing is counted or sent.
    static constexpr std::string_view kDeveloperReplayKey = "vesk.onboarding.developerReplay";

    static constexpr std::string_view kEndpointPath = "v1/lifecycle-events";
    static constexpr std::chrono::seconds kSendTimeout{5};
    static constexpr std::string_view kUserAgent = "AskTavren";
    static constexpr std::string_view kFirstOpenEvent = "first_open";
    static constexpr std::int64_t kMinBuild = 1;
    static constexpr std::int64_t kMaxBuild = 999'999;

    /// The hosts of the hosted relay that counts may go to: settings of the
    /// build, one for the production relay and one for the staging relay.
    static constexpr std::string_view kProductionRelayHost = "relay.vesk.invalid";
    static constexpr std::string_view kStagingRelayHost = "relay-staging.vesk.invalid";
    static constexpr std::array<std::string_view, 2> kPermittedRelayHosts = {kProductionRelayHost,
                                                                             kStagingRelayHost};

    /// The request body: {"event":…,"build":…} in that order; "build" is
    /// left out when none.
    struct Payload {
        std::string event;
        std::optional<std::int64_t> build;
        std::string json() const;
        bool operator==(const Payload&) const = default;
    };

    /// The service's base address, read again for every send.
    using RelayURL = std::function<std::optional<platform::URL>()>;
    /// Sends a request and gives the answer's status; none when the exchange
    /// failed or the answer is not HTTP. Runs on a send's own thread, with
    /// the send's cancellation bound as the current task's.
    using Post = std::function<std::optional<int>(const platform::HttpRequest&)>;
    /// Runs a send's task, later, on a thread of its own.
    using TaskStarter = std::function<void(std::function<void()>)>;

    /// `defaults` holds the keys above. Without `post`, requests go through
    /// AnonymousCounterSession; without `start`, each send runs on a new
    /// detached thread.
    LifecycleCounters(std::shared_ptr<platform::Defaults> defaults, RelayURL relayURL, Post post = {},
                      TaskStarter start = {});
    ~LifecycleCounters();
    LifecycleCounters(const LifecycleCounters&) = delete;
    LifecycleCounters& operator=(const LifecycleCounters&) = delete;

    /// True when both consents are given.
    bool isEnabled() const;
    /// Stores the app-count consent (never true while the setup-progress
    /// consent is false). With both consents the pending first open is sent;
    /// otherwise every send in flight is cancelled.
    void setEnabled(bool enabled);
    /// The app opened build `build` (1 to 999,999; others are ignored).
    void didOpen(std::int64_t build);

    /// Sends in flight (started and not yet ended).
    std::size_t requestsInFlight() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace vesk::kit
