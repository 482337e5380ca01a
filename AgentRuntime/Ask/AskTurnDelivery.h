#pragma once

#include "AgentRuntime/Ask/TurnEvent.h"
#include "Base/Concurrency/AsyncStream.h"
#include "Base/Time/Clock.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vesk::platform {
class BundleInfo;
}

namespace vesk::agent {

/// The one way a turn's events reach the application. On the way it notes,
/// in milliseconds on the monotonic clock since the delivery was made, when
/// the turn first reached each latency milestone ("context_ready_ms",
/// "first_visible_text_ms", "first_tool_ms", "controller_handoff_ms",
/// "first_verified_effect_ms", "terminal_ms") and how it ended, for the
/// "ask_timing" audit entry. It adds and drops no event and never finishes
/// the stream. `yield` may be called from any thread; the bookkeeping is
/// done under the lock and the event is forwarded after it is released.
class AskTurnDelivery {
public:
    using Continuation = AsyncStream<TurnEvent>::Continuation;

    /// `bundle` supplies the build keys of the audit detail.
    AskTurnDelivery(Continuation continuation, std::shared_ptr<const Clock> clock,
                    std::shared_ptr<const platform::BundleInfo> bundle);

    /// Records the event's milestone and outcome, then forwards it unchanged.
    void yield(TurnEvent event);

    /// The detail of the turn's "ask_timing" audit entry: the milestones,
    /// "producer_elapsed_ms", "outcome" ("stream_ended" until an outcome event,
    /// then "answer_delivered", "handed_off", "failed" or "cancelled"),
    /// "request_id" when given, and the build keys the bundle has with the
    /// right type; compact JSON with sorted keys and "/" escaped, "{}" when it
    /// cannot be written.
    std::string auditDetail(const std::optional<std::string>& requestID) const;

private:
    double elapsedMillisLocked() const;

    Continuation continuation_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<const platform::BundleInfo> bundle_;
    const std::chrono::nanoseconds started_;
    mutable std::mutex mutex_;
    std::map<std::string, double> milestones_;
    std::string terminal_ = "stream_ended";
    bool handedOff_ = false;
};

} // namespace vesk::agent
