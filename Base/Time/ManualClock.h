#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Base/Time/Clock.h"

namespace vesk {

/// A clock for tests: time stands still until the test moves it. Sleepers
/// block until advance() carries the monotonic time to their deadline (or
/// their token is cancelled); waitForSleepers() lets a test wait, without
/// sleeping, until the code under test has reached its sleep.
class ManualClock final : public Clock {
public:
    /// Starts at wall time `start` and monotonic time zero.
    explicit ManualClock(Date start = Date::fromReferenceSeconds(0));

    Date now() const override;
    std::chrono::nanoseconds monotonicNow() const override;
    using Clock::sleep;
    void sleep(std::chrono::nanoseconds duration, const CancellationToken& token) const override;

    /// Moves wall and monotonic time forward by `duration` (a negative one
    /// is ignored). Sleepers whose deadline is reached wake one at a time in
    /// deadline order (registration order among equal deadlines): time is
    /// first set to that sleeper's deadline, and the next one is released
    /// only after the previous one has left its wait. Sleeps begun after
    /// this call started are not released by it.
    void advance(std::chrono::nanoseconds duration);

    /// Sets the wall time only, as a change of the system time would;
    /// monotonic time and sleepers are unaffected.
    void set(Date date);

    /// How many sleep() calls are blocked now.
    std::size_t sleeperCount() const;

    /// Blocks until at least `count` sleep() calls are blocked. `safetyLimit`
    /// is real time that only a broken test reaches; returns false then.
    bool waitForSleepers(std::size_t count,
                         std::chrono::milliseconds safetyLimit = std::chrono::seconds(30)) const;

private:
    struct Sleeper {
        std::uint64_t id;
        std::chrono::nanoseconds deadline;
    };

    std::mutex advanceMutex_; // one advance() or set() at a time
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Date wall_;
    std::chrono::nanoseconds monotonic_{0};
    mutable std::uint64_t nextSleeperId_ = 0;
    mutable std::vector<Sleeper> sleepers_;       // blocked, not yet released
    mutable std::vector<std::uint64_t> released_; // released, not yet left their wait
};

} // namespace vesk
