#include "Base/Time/Clock.h"

#include "Base/System/System.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace vesk {

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

nanoseconds readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return nanoseconds(static_cast<std::int64_t>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec);
}

} // namespace

const std::shared_ptr<SystemClock>& SystemClock::shared() {
    static const std::shared_ptr<SystemClock> instance = std::make_shared<SystemClock>();
    return instance;
}

Date SystemClock::now() const {
    // Subtract the reference date in whole nanoseconds before converting to
    // double, so the conversion loses as little precision as it can.
    constexpr std::int64_t kReferenceNanos =
        static_cast<std::int64_t>(Date::kReferenceDateUnixSeconds) * kNanosPerSecond;
    const std::int64_t sinceReference = readClock(CLOCK_REALTIME).count() - kReferenceNanos;
    const std::int64_t seconds = sinceReference / kNanosPerSecond;
    const std::int64_t nanos = sinceReference % kNanosPerSecond;
    return Date::fromReferenceSeconds(static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9);
}

nanoseconds SystemClock::monotonicNow() const { return readClock(CLOCK_BOOTTIME); }

void SystemClock::sleep(nanoseconds duration, const CancellationToken& token) const {
    token.throwIfCancelled();
    if (duration <= nanoseconds::zero()) return;

    // A timer on CLOCK_BOOTTIME keeps counting through a suspend, which a
    // condition-variable wait (on CLOCK_MONOTONIC) would not; an eventfd
    // raised by the token ends the wait early.
    // Failures throw SystemError, whose text is "<call>: <reason>".
    const FileDescriptor timer = system::createTimer(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    const FileDescriptor wake = system::createEventFd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    const nanoseconds now = monotonicNow();
    const nanoseconds deadline =
        duration > nanoseconds::max() - now ? nanoseconds::max() : now + duration;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(deadline.count() / kNanosPerSecond);
    expiry.it_value.tv_nsec = static_cast<long>(deadline.count() % kNanosPerSecond);
    system::setTimer(timer, TFD_TIMER_ABSTIME, expiry);

    const int wakeFd = wake.get();
    CancellationRegistration registration = token.onCancel([wakeFd] {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    });

    pollfd fds[2] = {{timer.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        // An interrupted wait returns with nothing ready and simply waits on.
        system::poll(fds, -1);
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t expirations = 0;
            if (::read(timer.get(), &expirations, sizeof expirations) > 0) break;
            // A clock change can wake the timer without an expiry; wait on.
        }
    }
    // Unregister before the descriptors close, so the callback cannot write
    // to a descriptor number that has been reused.
    registration.reset();
    token.throwIfCancelled();
}

} // namespace vesk
