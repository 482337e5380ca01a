#include "Base/Time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(SystemClock, ReadsTheSystemTime) {
    const auto& clock = *SystemClock::shared();
    EXPECT_EQ(SystemClock::shared().get(), &clock);
    const double system =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LT(std::abs(clock.now().timeIntervalSince1970() - system), 5.0);

    const auto first = clock.monotonicNow();
    const auto second = clock.monotonicNow();
    EXPECT_GT(first, 0ns);
    EXPECT_GE(second, first);
}

TEST(SystemClock, SleepIsCancellable) {
    const auto& clock = *SystemClock::shared();
    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_THROW(clock.sleep(1h, cancelled.token()), CancellationError);
    EXPECT_THROW(clock.sleep(0ns, cancelled.token()), CancellationError);
    EXPECT_NO_THROW(clock.sleep(0ns));

    // An hour's sleep on a task ends as soon as the task is cancelled.
    auto sleeper = spawn([&] { clock.sleep(1h); });
    sleeper.cancel();
    EXPECT_THROW(sleeper.value(), CancellationError);
}

} // namespace
} // namespace vesk
