#include "VeskKit/Policies/Readiness/BoundedReadinessSchedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"
#include "Base/Time/ManualClock.h"

namespace vesk::kit {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Schedule = BoundedReadinessSchedule;

/// A clock the test moves by hand. Sleeping advances it by the requested
/// duration plus `oversleep`, or throws CancellationError when `failSleeps`.
struct ScriptedTiming {
    struct State {
        nanoseconds now{0};
        nanoseconds oversleep{0};
        bool failSleeps = false;
        std::vector<nanoseconds> sleeps;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    Schedule::Timing timing() const {
        return {[state = state] { return state->now; },
                [state = state](nanoseconds duration) {
                    state->sleeps.push_back(duration);
                    state->now += duration / 2;
                    if (state->failSleeps) throw CancellationError();
                    state->now += duration - duration / 2 + state->oversleep;
                }};
    }
};

std::vector<nanoseconds> millis(std::initializer_list<std::int64_t> values) {
    std::vector<nanoseconds> out;
    for (auto v : values) out.push_back(milliseconds(v));
    return out;
}

TEST(ReadinessSchedule, CheckpointsAndDeadline) {
    const struct {
        std::vector<std::int64_t> delays;
        bool initial;
        std::optional<std::int64_t> early;
        std::vector<nanoseconds> checkpoints;
        milliseconds deadline;
    } table[] = {
        {{350}, true, 50, millis({0, 50, 350}), 350ms},
        {{180}, true, 50, millis({0, 50, 180}), 180ms},
        {{80, 160, 300, 500}, true, 50, millis({0, 50, 80, 130, 240, 290, 540, 590, 1040}), 1040ms},
        {{250, 500, 750}, false, 50, millis({50, 250, 300, 750, 800, 1500}), 1500ms},
        {{180, 360}, false, 50, millis({50, 180, 230, 540}), 540ms},
        {{30, 100}, false, 50, millis({30, 80, 130}), 130ms},
        {{50, 100}, false, 50, millis({50, 100, 150}), 150ms}, // early check equal to a delay
        {{100}, true, std::nullopt, millis({0, 100}), 100ms},
        {{100}, true, 0, millis({0, 100}), 100ms},
        {{100}, true, -5, millis({0, 100}), 100ms},
        {{}, true, 50, millis({0}), 0ms},
        {{}, false, 50, {}, 0ms},
    };
    for (const auto& row : table) {
        const Schedule schedule(row.delays, row.initial, row.early, ScriptedTiming().timing());
        EXPECT_EQ(schedule.checkpoints(), row.checkpoints);
        EXPECT_EQ(schedule.deadline(), row.deadline);
    }
}

TEST(ReadinessSchedule, DelaysMustBePositive) {
    for (const std::vector<std::int64_t>& delays : {std::vector<std::int64_t>{100, 0}, {-1},
                                                    {std::numeric_limits<std::int64_t>::max()}}) {
        EXPECT_THROW(Schedule(delays, true, 50, ScriptedTiming().timing()), std::invalid_argument);
    }
}

TEST(ReadinessSchedule, GrantsAtEachCheckpointUntilTheDeadline) {
    ScriptedTiming scripted;
    Schedule schedule({350}, true, 50, scripted.timing());
    EXPECT_TRUE(schedule.next());
    EXPECT_TRUE(schedule.next());
    EXPECT_TRUE(schedule.next());
    EXPECT_FALSE(schedule.next());
    EXPECT_FALSE(schedule.next());
    EXPECT_EQ(scripted.state->sleeps, millis({50, 300}));
    EXPECT_EQ(schedule.attempts(), 3);
    EXPECT_EQ(schedule.enteredWaits(), 2);
    EXPECT_EQ(schedule.waited(), 350ms);
}

TEST(ReadinessSchedule, ALateCallerGetsTheInitialAttemptThenSkipsPassedCheckpoints) {
    ScriptedTiming scripted;
    Schedule schedule({80, 160, 300, 500}, true, 50, scripted.timing());
    scripted.state->now = 120ms;
    EXPECT_TRUE(schedule.next());
    EXPECT_TRUE(scripted.state->sleeps.empty());
    EXPECT_TRUE(schedule.next());
    EXPECT_EQ(scripted.state->sleeps, millis({10})); // 50 and 80 skipped: waits until 130
    EXPECT_EQ(scripted.state->now, 130ms);

    // A caller past every checkpoint but still within the deadline waits for the last one.
    scripted.state->now = 1000ms;
    EXPECT_TRUE(schedule.next());
    EXPECT_EQ(scripted.state->sleeps.back(), 40ms);
    EXPECT_FALSE(schedule.next());
    EXPECT_EQ(schedule.attempts(), 3);
}

TEST(ReadinessSchedule, ACheckpointDueNowIsGrantedWithoutWaiting) {
    ScriptedTiming scripted;
    Schedule schedule({100}, false, std::nullopt, scripted.timing());
    scripted.state->now = 100ms;
    EXPECT_TRUE(schedule.next());
    EXPECT_TRUE(scripted.state->sleeps.empty());
    EXPECT_EQ(schedule.enteredWaits(), 0);
}

TEST(ReadinessSchedule, NoDelays) {
    ScriptedTiming withoutInitial;
    Schedule empty({}, false, 50, withoutInitial.timing());
    EXPECT_FALSE(empty.next());

    ScriptedTiming onTime;
    Schedule immediate({}, true, 50, onTime.timing());
    EXPECT_TRUE(immediate.next());
    EXPECT_FALSE(immediate.next());

    ScriptedTiming late;
    Schedule missed({}, true, 50, late.timing());
    late.state->now = 1ns;
    EXPECT_FALSE(missed.next());
    EXPECT_EQ(missed.attempts(), 0);
}

TEST(ReadinessSchedule, AWaitThatEndsPastTheDeadlineGrantsNothing) {
    ScriptedTiming scripted;
    scripted.state->oversleep = 1ms;
    Schedule schedule({180}, true, 50, scripted.timing());
    EXPECT_TRUE(schedule.next());
    EXPECT_TRUE(schedule.next()); // the early check, woken 1 ms late, is still within the deadline
    EXPECT_FALSE(schedule.next()); // the last wait ends at 181 ms
    EXPECT_EQ(schedule.attempts(), 2);
    EXPECT_EQ(schedule.enteredWaits(), 2);
    EXPECT_EQ(schedule.waited(), 181ms);
    EXPECT_FALSE(schedule.next());
    EXPECT_EQ(schedule.enteredWaits(), 2);
}

TEST(ReadinessSchedule, CancellationBeforeAndDuringAWait) {
    ScriptedTiming scripted;
    Schedule schedule({350}, true, 50, scripted.timing());
    {
        CancellationSource source;
        source.cancel();
        CancellationBinding binding(source.token());
        EXPECT_THROW(schedule.next(), CancellationError);
    }
    EXPECT_EQ(schedule.attempts(), 0);
    EXPECT_TRUE(scripted.state->sleeps.empty());

    EXPECT_TRUE(schedule.next()); // the initial attempt is still there
    scripted.state->failSleeps = true;
    EXPECT_THROW(schedule.next(), CancellationError);
    EXPECT_EQ(schedule.attempts(), 1);
    EXPECT_EQ(schedule.enteredWaits(), 1);
    EXPECT_EQ(schedule.waited(), 25ms); // the time spent before the sleep gave up
}

TEST(ReadinessSchedule, FollowsItsCheckpointsOnTheManualClock) {
    auto clock = std::make_shared<ManualClock>();
    Guarded<std::vector<nanoseconds>> granted;
    auto poll = spawn([&] {
        Schedule schedule({80, 160, 300, 500}, true, 50, Schedule::Timing::on(clock));
        while (schedule.next()) {
            const nanoseconds at = clock->monotonicNow();
            granted.withLock([&](auto& times) { times.push_back(at); });
        }
        return schedule;
    });
    const std::vector<nanoseconds> expected = millis({0, 50, 80, 130, 240, 290, 540, 590, 1040});
    for (std::size_t i = 1; i < expected.size(); ++i) {
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(expected[i] - clock->monotonicNow());
    }
    const Schedule finished = poll.value();
    EXPECT_EQ(granted.snapshot(), expected);
    EXPECT_EQ(finished.attempts(), 9);
    EXPECT_EQ(finished.enteredWaits(), 8);
    EXPECT_EQ(finished.waited(), 1040ms);
}

TEST(ReadinessSchedule, CancellingThePollingTaskEndsItsWait) {
    auto clock = std::make_shared<ManualClock>();
    clock->advance(5s); // the schedule counts from its own construction
    auto poll = spawn([&] {
        Schedule schedule({350}, true, 50, Schedule::Timing::on(clock));
        EXPECT_TRUE(schedule.next());
        try {
            schedule.next();
        } catch (const CancellationError&) {
            return schedule;
        }
        ADD_FAILURE() << "the wait was not cancelled";
        return schedule;
    });
    ASSERT_TRUE(clock->waitForSleepers(1));
    poll.cancel();
    const Schedule cancelled = poll.value();
    EXPECT_EQ(cancelled.attempts(), 1);
    EXPECT_EQ(cancelled.enteredWaits(), 1);
    EXPECT_EQ(cancelled.waited(), 0ns);
}

} // namespace
} // namespace vesk::kit
