#include "VeskKit/Policies/Readiness/BoundedReadinessSchedule.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "Base/Concurrency/Cancellation.h"
#include "Base/Time/Clock.h"

namespace vesk::kit {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The largest millisecond count a nanosecond duration holds.
constexpr std::int64_t kMaximumMilliseconds = nanoseconds::max().count() / 1'000'000;

} // namespace

BoundedReadinessSchedule::Timing BoundedReadinessSchedule::Timing::continuous() {
    // SystemClock's monotonic time is CLOCK_BOOTTIME, which counts across suspend.
    return on(SystemClock::shared());
}

BoundedReadinessSchedule::Timing BoundedReadinessSchedule::Timing::on(std::shared_ptr<const Clock> clock) {
    const nanoseconds origin = clock->monotonicNow();
    Timing timing;
    timing.now = [clock, origin] { return clock->monotonicNow() - origin; };
    timing.sleep = [clock](nanoseconds duration) { clock->sleep(duration); };
    return timing;
}

BoundedReadinessSchedule::BoundedReadinessSchedule(const std::vector<std::int64_t>& retryDelaysMilliseconds,
                                                   bool includeInitialAttempt,
                                                   std::optional<std::int64_t> earlyCheckMilliseconds,
                                                   Timing timing)
    : timing_(std::move(timing)), started_(timing_.now()) {
    if (includeInitialAttempt) checkpoints_.push_back(nanoseconds::zero());
    std::int64_t total = 0;
    for (const std::int64_t delay : retryDelaysMilliseconds) {
        if (delay <= 0) {
            throw std::invalid_argument("readiness retry delays must be greater than 0, got " + std::to_string(delay));
        }
        if (delay > kMaximumMilliseconds - total) {
            throw std::invalid_argument("readiness retry delays add up to more than a duration holds");
        }
        if (earlyCheckMilliseconds && *earlyCheckMilliseconds > 0 && *earlyCheckMilliseconds < delay) {
            checkpoints_.push_back(milliseconds(total + *earlyCheckMilliseconds));
        }
        total += delay;
        checkpoints_.push_back(milliseconds(total));
    }
    deadline_ = milliseconds(total);
}

bool BoundedReadinessSchedule::next() {
    checkCancellation();
    if (index_ >= checkpoints_.size()) return false;
    const nanoseconds elapsed = timing_.now() - started_;
    if (elapsed > deadline_) return false;

    // The initial attempt is granted however late the first call comes.
    if (index_ == 0 && checkpoints_.front() == nanoseconds::zero()) {
        index_ = 1;
        ++attempts_;
        return true;
    }

    // Skip checkpoints a slow caller has already passed, never the last one.
    std::size_t chosen = index_;
    while (checkpoints_[chosen] < elapsed && chosen + 1 < checkpoints_.size()) ++chosen;
    index_ = chosen + 1;
    const nanoseconds wait = checkpoints_[chosen] - elapsed;

    if (wait > nanoseconds::zero()) {
        const nanoseconds before = timing_.now();
        ++enteredWaits_;
        try {
            timing_.sleep(wait);
        } catch (...) {
            waited_ += timing_.now() - before;
            throw;
        }
        waited_ += timing_.now() - before;
    }
    checkCancellation();
    return grantUnlessPastDeadline();
}

bool BoundedReadinessSchedule::grantUnlessPastDeadline() {
    if (timing_.now() - started_ > deadline_) return false;
    ++attempts_;
    return true;
}

} // namespace vesk::kit
