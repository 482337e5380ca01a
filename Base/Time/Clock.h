#pragma once

#include <chrono>
#include <memory>

#include "Base/Concurrency/Cancellation.h"
#include "Base/Time/Date.h"

namespace vesk {

/// Where time comes from. Services take a Clock in their constructor instead
/// of reading the system's clocks, so tests can drive time with ManualClock
/// and never sleep for real. Every member is safe to call from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    /// Wall-clock time. It can jump when the user or the network changes the
    /// system time; measure durations with monotonicNow().
    virtual Date now() const = 0;

    /// A monotonic instant that keeps counting while the machine is
    /// suspended. Only differences between two readings mean anything.
    virtual std::chrono::nanoseconds monotonicNow() const = 0;

    /// Blocks until monotonicNow() has advanced by `duration`. Throws
    /// CancellationError when `token` is cancelled before or during the wait,
    /// also for a zero or negative duration, which otherwise returns at once.
    virtual void sleep(std::chrono::nanoseconds duration, const CancellationToken& token) const = 0;

    /// sleep() on the current task's token.
    void sleep(std::chrono::nanoseconds duration) const { sleep(duration, CancellationToken::current()); }
};

/// The system's clocks: CLOCK_REALTIME for now(), CLOCK_BOOTTIME for
/// monotonicNow() and for sleeps, so a sleep that spans a suspend ends on
/// time by the wall rather than late by the length of the suspend.
class SystemClock final : public Clock {
public:
    /// The one process-wide instance.
    static const std::shared_ptr<SystemClock>& shared();

    Date now() const override;
    std::chrono::nanoseconds monotonicNow() const override;
    using Clock::sleep;
    void sleep(std::chrono::nanoseconds duration, const CancellationToken& token) const override;
};

} // namespace vesk
