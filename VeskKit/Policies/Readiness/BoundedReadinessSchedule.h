#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {
class Clock;
}

namespace vesk::kit {

/// Paces a readiness poll: the caller asks `next()` again and again, probes
/// the state it waits for while the answer is true, and stops at its first
/// success. Attempts come at planned checkpoints (offsets from construction),
/// and none is granted after the deadline, the sum of all retry delays.
///
/// Between two planned retries the schedule adds an early look
/// `earlyCheckMilliseconds` after the gap opens, when the gap is longer than
/// that. A schedule has no thread or timer: `next()` sleeps in the calling
/// task. One task owns a schedule; it is not shared.
class BoundedReadinessSchedule {
public:
    /// The clock a schedule reads and sleeps on. Both functions may be called
    /// from any thread.
    struct Timing {
        /// Time elapsed on this timing's clock.
        std::function<std::chrono::nanoseconds()> now;
        /// Waits that long; throws CancellationError when the waiting task is
        /// cancelled.
        std::function<void(std::chrono::nanoseconds)> sleep;

        /// The system's continuous monotonic clock, which keeps counting while
        /// the machine is suspended; `now` counts from the moment this timing
        /// was made.
        static Timing continuous();

        /// A timing on `clock`'s monotonic time, counted from the moment this
        /// timing was made; sleeps honour the current task's cancellation.
        static Timing on(std::shared_ptr<const Clock> clock);
    };

    /// Reads the clock once as the start. `retryDelaysMilliseconds` must all
    /// be greater than 0 (and their sum must fit in a duration); a caller
    /// that breaks this gets std::invalid_argument.
    BoundedReadinessSchedule(const std::vector<std::int64_t>& retryDelaysMilliseconds, bool includeInitialAttempt,
                             std::optional<std::int64_t> earlyCheckMilliseconds, Timing timing);

    /// True when the caller should attempt now; false when the schedule is
    /// over, and then on every later call. May sleep until the next due
    /// checkpoint. Throws CancellationError when the calling task is
    /// cancelled, before, during or after a wait; no attempt is counted then.
    bool next();

    /// Attempts granted so far.
    std::int64_t attempts() const noexcept { return attempts_; }
    /// Waits begun so far.
    std::int64_t enteredWaits() const noexcept { return enteredWaits_; }
    /// Total time measured inside waits.
    std::chrono::nanoseconds waited() const noexcept { return waited_; }

    /// Offsets from the start at which attempts are due, ascending.
    const std::vector<std::chrono::nanoseconds>& checkpoints() const noexcept { return checkpoints_; }
    /// The sum of the retry delays; the last checkpoint when there is a delay.
    std::chrono::nanoseconds deadline() const noexcept { return deadline_; }

private:
    bool grantUnlessPastDeadline();

    Timing timing_;
    std::chrono::nanoseconds started_;
    std::vector<std::chrono::nanoseconds> checkpoints_;
    std::chrono::nanoseconds deadline_{0};
    std::size_t index_ = 0;
    std::int64_t attempts_ = 0;
    std::int64_t enteredWaits_ = 0;
    std::chrono::nanoseconds waited_{0};
};

} // namespace vesk::kit
