// The deadline race: the operation's value or error when it comes first,
// Exceeded when the sleep does, cancellation of the caller, and the loser
// cancelled without being awaited.

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"
#include "Base/Time/ManualClock.h"
#include "Retrieval/Hybrid/RetrievalDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vesk::retrieval {
namespace {

using namespace std::chrono_literals;

/// A sleep that never returns on its own: only cancellation ends it.
void sleepUntilCancelled(std::chrono::nanoseconds) {
    Guarded<int> never(0);
    never.waitUntil([](int) { return false; });
}

TEST(RetrievalDeadline, ZeroOrNegativeLimitThrowsWithoutStartingTheOperation) {
    for (auto limit : {0ns, -5ns}) {
        bool started = false;
        EXPECT_THROW(RetrievalDeadline::run(limit, sleepUntilCancelled, [&] { return started = true; }),
                     RetrievalDeadline::Exceeded);
        EXPECT_FALSE(started);
    }
}

TEST(RetrievalDeadline, ValueBeforeTheLimitIsReturnedAndTheSleeperCancelled) {
    auto clock = std::make_shared<ManualClock>();
    EXPECT_EQ(RetrievalDeadline::run(400ms, RetrievalDeadline::sleepOn(clock), [] { return 42; }), 42);
    // The sleeper leaves its wait once cancelled; nothing is left sleeping.
    while (clock->sleeperCount() != 0) std::this_thread::yield();
    SUCCEED();
}

TEST(RetrievalDeadline, OperationErrorBeforeTheLimitPassesThroughUnchanged) {
    EXPECT_THROW(RetrievalDeadline::run(400ms, sleepUntilCancelled,
                                        []() -> int { throw std::invalid_argument("bad vector"); }),
                 std::invalid_argument);
}

TEST(RetrievalDeadline, SlowOperationGivesExceededAndIsAskedToCancel) {
    auto clock = std::make_shared<ManualClock>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto result = spawn([&] {
        return RetrievalDeadline::run(400ms, RetrievalDeadline::sleepOn(clock), [cancelled] {
            Guarded<int> never(0);
            try {
                never.waitUntil([](int) { return false; });
            } catch (const CancellationError&) {
                *cancelled = true;
                throw;
            }
            return 0;
        });
    });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(399ms);
    EXPECT_FALSE(result.isFinished());
    clock->advance(1ms);
    EXPECT_THROW(result.value(), RetrievalDeadline::Exceeded);
    while (!cancelled->load()) std::this_thread::yield(); // the operation saw the request
}

TEST(RetrievalDeadline, ImmediateSleepWinsUnlessTheValueIsAlreadyThere) {
    auto gate = std::make_shared<Guarded<bool>>(false);
    EXPECT_THROW(RetrievalDeadline::run(1ms, [](std::chrono::nanoseconds) {},
                                        [gate] {
                                            gate->waitUntil([](bool open) { return open; });
                                            return 1;
                                        }),
                 RetrievalDeadline::Exceeded);
    gate->withLock([](bool& open) { open = true; });
}

TEST(RetrievalDeadline, CancelledCallerGetsCancellationNeverExceeded) {
    CancellationSource already;
    already.cancel();
    {
        CancellationBinding binding(already.token());
        bool started = false;
        EXPECT_THROW(RetrievalDeadline::run(400ms, sleepUntilCancelled, [&] { return started = true; }),
                     CancellationError);
        EXPECT_FALSE(started);
    }

    auto operationCancelled = std::make_shared<std::atomic<bool>>(false);
    auto entered = std::make_shared<Guarded<bool>>(false);
    auto waiting = spawn([&] {
        return RetrievalDeadline::run(400ms, sleepUntilCancelled, [operationCancelled, entered] {
            entered->withLock([](bool& in) { in = true; });
            Guarded<int> never(0);
            try {
                never.waitUntil([](int) { return false; });
            } catch (const CancellationError&) {
                *operationCancelled = true;
                throw;
            }
            return 0;
        });
    });
    entered->waitUntil([](bool in) { return in; });
    waiting.cancel();
    EXPECT_THROW(waiting.value(), CancellationError);
    while (!operationCancelled->load()) std::this_thread::yield();
}

} // namespace
} // namespace vesk::retrieval
