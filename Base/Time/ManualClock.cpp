#include "Base/Time/ManualClock.h"

#include <algorithm>

namespace vesk {

using std::chrono::nanoseconds;

namespace {

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

ManualClock::ManualClock(Date start) : wall_(start) {}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

nanoseconds ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::sleep(nanoseconds duration, const CancellationToken& token) const {
    token.throwIfCancelled();
    if (duration <= nanoseconds::zero()) return;

    std::unique_lock lock(mutex_);
    const std::uint64_t id = nextSleeperId_++;
    const nanoseconds deadline =
        duration > nanoseconds::max() - monotonic_ ? nanoseconds::max() : monotonic_ + duration;
    sleepers_.push_back({id, deadline});
    changed_.notify_all(); // for waitForSleepers()

    const bool released = changed_.wait(lock, token.stopToken(), [&] { return contains(released_, id); });
    if (!released) {
        std::erase_if(sleepers_, [&](const Sleeper& sleeper) { return sleeper.id == id; });
        changed_.notify_all();
        throw CancellationError();
    }
    std::erase(released_, id);
    changed_.notify_all(); // tells advance() this sleeper has left its wait
}

void ManualClock::advance(nanoseconds duration) {
    if (duration <= nanoseconds::zero()) return;
    std::lock_guard advancing(advanceMutex_);
    std::unique_lock lock(mutex_);

    const Date startWall = wall_;
    const nanoseconds startMonotonic = monotonic_;
    const nanoseconds target =
        duration > nanoseconds::max() - monotonic_ ? nanoseconds::max() : monotonic_ + duration;
    const std::uint64_t idLimit = nextSleeperId_;
    auto moveTo = [&](nanoseconds instant) {
        monotonic_ = instant;
        wall_ = startWall.addingTimeInterval(std::chrono::duration<double>(instant - startMonotonic).count());
    };

    for (;;) {
        auto due = sleepers_.end();
        for (auto it = sleepers_.begin(); it != sleepers_.end(); ++it) {
            if (it->id >= idLimit || it->deadline > target) continue;
            if (due == sleepers_.end() || it->deadline < due->deadline ||
                (it->deadline == due->deadline && it->id < due->id)) {
                due = it;
            }
        }
        if (due == sleepers_.end()) break;

        const std::uint64_t id = due->id;
        moveTo(std::max(due->deadline, monotonic_));
        sleepers_.erase(due);
        released_.push_back(id);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !contains(released_, id); });
    }
    moveTo(target);
}

void ManualClock::set(Date date) {
    std::lock_guard advancing(advanceMutex_);
    std::lock_guard lock(mutex_);
    wall_ = date;
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
}

bool ManualClock::waitForSleepers(std::size_t count, std::chrono::milliseconds safetyLimit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, safetyLimit, [&] { return sleepers_.size() >= count; });
}

} // namespace vesk
