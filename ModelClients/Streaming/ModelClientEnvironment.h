#pragma once

#include "Base/Time/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vesk::kit {
class DeveloperDiagnostics;
class UsageLedger;
} // namespace vesk::kit

namespace vesk::models {

/// The process services a provider client reports to and the time it runs
/// on. The defaults are the process-wide ones; tests pass their own clock,
/// ledger and trace buffer so nothing they do reaches the shared ones.
struct ModelClientEnvironment {
    /// Retry waits (monotonic sleeps), measurements (monotonic time) and
    /// the dates of usage records and trace events (wall time).
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<kit::UsageLedger> ledger;
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics;
    /// A uniform fraction in [0, 1): the jitter of retry waits is half of
    /// it, in seconds.
    std::function<double()> randomFraction;

    /// The system clock, the shared ledger and trace, secure randomness.
    static ModelClientEnvironment standard();

    /// Seconds of monotonic time (the system uptime of measurements).
    double uptimeSeconds() const;
    /// The jitter of a retry wait: a 53-bit random fraction halved.
    std::chrono::nanoseconds retryJitter() const;
};

} // namespace vesk::models
