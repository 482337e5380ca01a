#include "AgentRuntime/Tools/UserGestureToken.h"

namespace vesk::agent {

bool UserGestureToken::isFresh(const Clock& clock) const {
    const auto elapsed = clock.monotonicNow() - issuedAtMonotonic;
    return elapsed >= -std::chrono::nanoseconds(kAllowedFutureSkew) &&
           elapsed < std::chrono::nanoseconds(kLifetime);
}

} // namespace vesk::agent
