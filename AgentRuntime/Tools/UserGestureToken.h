#pragma once

#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"

#include <chrono>

namespace vesk::agent {

/// Proof that the user has just acted explicitly. It travels unchanged from
/// the caller of a turn to the registry and the tool; paths without a user
/// action behind them pass none.
///
/// Freshness is judged on the monotonic clock, so neither a change of the
/// wall clock nor a token dated ahead can stretch it: a token is fresh while
/// less than 30 seconds have passed since its gesture, and it may lie at most
/// 5 seconds ahead of now (the skew between the clock that stamped the
/// gesture and ours). A token further in the future is stale.
struct UserGestureToken {
    static constexpr std::chrono::seconds kLifetime{30};
    static constexpr std::chrono::seconds kAllowedFutureSkew{5};

    /// The moment of the user's action, as wall time.
    Date issuedAt;
    /// The same moment on the monotonic clock (`Clock::monotonicNow`).
    std::chrono::nanoseconds issuedAtMonotonic{0};

    /// A token for a gesture happening now on `clock`.
    static UserGestureToken issue(const Clock& clock) { return {clock.now(), clock.monotonicNow()}; }

    /// Fresh when -5 s <= monotonic now - issuedAtMonotonic < 30 s.
    bool isFresh(const Clock& clock) const;

    bool operator==(const UserGestureToken&) const = default;
};

} // namespace vesk::agent
