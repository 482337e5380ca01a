#include "Base/Time/ManualClock.h"

#include <gtest/gtest.h>

#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, TimeMovesOnlyWhenTold) {
    ManualClock clock(Date::fromUnixSeconds(1'700'000'000));
    EXPECT_EQ(clock.now(), Date::fromUnixSeconds(1'700'000'000));
    EXPECT_EQ(clock.monotonicNow(), 0ns);

    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), Date::fromUnixSeconds(1'700'000'001.5));
    EXPECT_EQ(clock.monotonicNow(), 1500ms);

    clock.advance(-5s); // ignored: time does not run backwards
    EXPECT_EQ(clock.monotonicNow(), 1500ms);

    // Setting the wall time is a change of the system time: monotonic time
    // stays where it was.
    clock.set(Date::fromUnixSeconds(1'600'000'000));
    EXPECT_EQ(clock.now(), Date::fromUnixSeconds(1'600'000'000));
    EXPECT_EQ(clock.monotonicNow(), 1500ms);
}

TEST(ManualClock, SleepersWakeAtTheirDeadlinesInOrder) {
    ManualClock clock;
    auto sleepFor = [&](std::chrono::nanoseconds d) { return spawn([&clock, d] { clock.sleep(d); }); };
    auto late = sleepFor(30s);
    auto early = sleepFor(10s);
    auto middle = sleepFor(20s);
    ASSERT_TRUE(clock.waitForSleepers(3));

    clock.advance(9s);
    EXPECT_EQ(clock.sleeperCount(), 3u);
    clock.advance(1s); // reaches exactly the first deadline
    early.join();
    EXPECT_EQ(clock.sleeperCount(), 2u);
    EXPECT_FALSE(middle.isFinished());

    clock.advance(15s); // passes the second deadline and stops short of the third
    middle.join();
    EXPECT_EQ(clock.sleeperCount(), 1u);
    EXPECT_FALSE(late.isFinished());

    clock.advance(1h);
    late.join();
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_EQ(clock.monotonicNow(), 1h + 25s);
}

TEST(ManualClock, OneAdvanceReleasesEveryDueSleeperOneAtATime) {
    ManualClock clock(Date::fromReferenceSeconds(100));
    std::vector<Task<std::chrono::nanoseconds>> sleepers;
    for (std::chrono::nanoseconds d : {3s, 1s, 2s}) {
        sleepers.push_back(spawn([&clock, d] {
            clock.sleep(d);
            return d;
        }));
    }
    ASSERT_TRUE(clock.waitForSleepers(3));
    clock.advance(5s);
    for (auto& sleeper : sleepers) EXPECT_GE(sleeper.value(), 1s);
    EXPECT_EQ(clock.monotonicNow(), 5s);
    EXPECT_EQ(clock.now(), Date::fromReferenceSeconds(105));
}

TEST(ManualClock, CancelledSleepThrowsAndLeaves) {
    ManualClock clock;
    auto sleeper = spawn([&] { clock.sleep(1h); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    sleeper.cancel();
    EXPECT_THROW(sleeper.value(), CancellationError);
    EXPECT_EQ(clock.sleeperCount(), 0u);

    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_THROW(clock.sleep(0s, cancelled.token()), CancellationError);
    EXPECT_THROW(clock.sleep(1s, cancelled.token()), CancellationError);
    EXPECT_NO_THROW(clock.sleep(0s)); // nothing to wait for
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

} // namespace
} // namespace vesk
