#include "Base/Concurrency/Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/ManualClock.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

struct ToolError : Error {
    ToolError() : Error("tool_failed", "the tool failed") {}
};

// Blocks the calling task until the gate opens; throws CancellationError
// when the task is cancelled first.
void waitFor(const Guarded<bool>& gate) {
    gate.waitUntil([](bool open) { return open; });
}
void open(Guarded<bool>& gate) {
    gate.withLock([](bool& open) { open = true; });
}
// Blocks until the current task is cancelled, then throws CancellationError.
void waitForCancellation() {
    Guarded<bool> never(false);
    waitFor(never);
}

TEST(ConcurrencyTask, ValueReturnsResultOrRethrowsError) {
    EXPECT_EQ(spawn([] { return std::string("done"); }).value(), "done");

    auto failing = spawn([]() -> int { throw ToolError(); });
    EXPECT_THROW(failing.value(), ToolError);
    EXPECT_THROW(failing.value(), ToolError); // the error stays

    auto once = spawn([] { return std::make_unique<int>(3); });
    EXPECT_EQ(*once.value(), 3);
    EXPECT_THROW(once.value(), std::logic_error);
}

TEST(ConcurrencyTask, CancelReachesChildrenAndGrandchildren) {
    Guarded<int> cancelledSeen(0);
    auto parent = spawn([&] {
        auto child = spawn([&] {
            auto grandchild = spawn([&] {
                try {
                    waitForCancellation();
                } catch (const CancellationError&) {
                    cancelledSeen.withLock([](int& n) { ++n; });
                    throw;
                }
            });
            grandchild.value();
        });
        child.value();
    });
    // Cancelling the parent's handle reaches the whole tree, and each level
    // sees its child's cancellation error.
    parent.cancel();
    EXPECT_THROW(parent.value(), CancellationError);
    EXPECT_EQ(cancelledSeen.snapshot(), 1);
}

TEST(ConcurrencyTask, SpawnerCancellationReachesTheTaskButChildCancelDoesNotReachTheSpawner) {
    CancellationSource spawner;
    CancellationBinding binding(spawner.token());

    auto task = spawn([] { waitForCancellation(); });
    auto sibling = spawn([] { return isTaskCancelled(); });
    task.cancel();
    EXPECT_THROW(task.value(), CancellationError);
    EXPECT_FALSE(spawner.isCancelled());
    EXPECT_FALSE(sibling.value());

    auto later = spawn([] { waitForCancellation(); });
    spawner.cancel();
    EXPECT_THROW(later.value(), CancellationError);
}

TEST(ConcurrencyTask, DroppingAHandleCancelsAndWaits) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto task = spawn([finished] {
            try {
                waitForCancellation();
            } catch (const CancellationError&) {
                finished->store(true);
            }
        });
    }
    EXPECT_TRUE(finished->load());
}

TEST(ConcurrencyTask, WaitForEndsAtTheClockDeadline) {
    ManualClock clock;
    Guarded<bool> gate(false);
    auto work = spawn([&] { waitFor(gate); return 7; });

    auto waiter = spawn([&] { return work.waitFor(5s, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(4s);
    EXPECT_EQ(clock.sleeperCount(), 1u); // the deadline has not come yet
    clock.advance(1s);
    EXPECT_FALSE(waiter.value());

    open(gate);
    EXPECT_TRUE(work.waitFor(5s, clock)); // finished work needs no clock
    EXPECT_EQ(work.value(), 7);
}

TEST(ConcurrencyTask, WaitForReturnsWhenWorkEndsFirst) {
    ManualClock clock;
    Guarded<bool> gate(false);
    auto work = spawn([&] { waitFor(gate); });
    auto waiter = spawn([&] { return work.waitFor(1h, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    open(gate);
    EXPECT_TRUE(waiter.value());
    EXPECT_EQ(clock.sleeperCount(), 0u); // the deadline's sleeper was stopped
}

TEST(ConcurrencyTask, WaitForReportsAClockThatCannotTimeTheWait) {
    struct BrokenClock : Clock {
        Date now() const override { return {}; }
        std::chrono::nanoseconds monotonicNow() const override { return {}; }
        using Clock::sleep;
        void sleep(std::chrono::nanoseconds, const CancellationToken&) const override {
            throw std::runtime_error("no timer");
        }
    };
    Guarded<bool> gate(false);
    auto work = spawn([&] { waitFor(gate); });
    EXPECT_THROW(work.waitFor(1s, BrokenClock()), std::runtime_error);
    open(gate);
    work.join();
}

TEST(ConcurrencyTask, AbandonedWorkFinishesOnItsOwn) {
    ManualClock clock;
    // Everything the work touches it owns; the caller's frame is gone by the
    // time it finishes.
    auto gate = std::make_shared<Guarded<bool>>(false);
    auto result = std::make_shared<Guarded<std::string>>();
    {
        auto payload = std::make_shared<std::string>("late answer");
        auto work = spawn([gate, result, payload] {
            try {
                waitFor(*gate);
            } catch (const CancellationError&) {
                result->withLock([&](std::string& r) { r = "cancelled: " + *payload; });
            }
        });
        auto waiter = spawn([&] { return work.waitFor(30s, clock); });
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(30s);
        ASSERT_FALSE(waiter.value());
        work.abandon();
        EXPECT_FALSE(work.valid());
    }
    result->waitUntil([](const std::string& r) { return !r.empty(); });
    EXPECT_EQ(result->snapshot(), "cancelled: late answer");
}

TEST(ConcurrencyTask, GroupRethrowsTheFirstErrorAfterCancellingTheRest) {
    Guarded<int> cancelledSiblings(0);
    TaskGroup group;
    for (int i = 0; i < 3; ++i) {
        group.spawn([&] {
            try {
                waitForCancellation();
            } catch (const CancellationError&) {
                cancelledSiblings.withLock([](int& n) { ++n; });
                throw;
            }
        });
    }
    group.spawn([] { throw ToolError(); });
    EXPECT_THROW(group.waitAll(), ToolError);
    EXPECT_EQ(cancelledSiblings.snapshot(), 3);
    EXPECT_TRUE(group.isCancelled());
}

TEST(ConcurrencyTask, GroupRunsEveryChildWithTheSpawnersContext) {
    static const TaskLocal<int> requestId(0);
    TaskLocal<int>::Binding binding(requestId, 41);
    Guarded<std::vector<int>> seen;
    TaskGroup group;
    for (int i = 0; i < 4; ++i) {
        group.spawn([&, i] { seen.withLock([&](std::vector<int>& s) { s.push_back(requestId.get() + i); }); });
    }
    group.waitAll();
    auto values = seen.snapshot();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{41, 42, 43, 44}));
    EXPECT_FALSE(group.isCancelled());
}

TEST(ConcurrencyTask, GroupFollowsTheSpawnersCancellation) {
    CancellationSource spawner;
    CancellationBinding binding(spawner.token());
    TaskGroup group;
    group.spawn([] { waitForCancellation(); });
    spawner.cancel();
    EXPECT_THROW(group.waitAll(), CancellationError);
}

TEST(ConcurrencyTask, RunAllReturnsResultsInArgumentOrder) {
    auto [number, nothing, text] =
        runAll([] { return 1; }, [] {}, [] { return std::string("three"); });
    EXPECT_EQ(number, 1);
    EXPECT_EQ(nothing, std::monostate{});
    EXPECT_EQ(text, "three");
}

TEST(ConcurrencyTask, RunAllRethrowsTheFirstErrorAfterCancellingTheRest) {
    std::atomic<bool> siblingCancelled = false;
    EXPECT_THROW(runAll(
                     [&] {
                         try {
                             waitForCancellation();
                         } catch (const CancellationError&) {
                             siblingCancelled = true;
                             throw;
                         }
                         return 0;
                     },
                     []() -> std::string { throw ToolError(); }),
                 ToolError);
    EXPECT_TRUE(siblingCancelled.load());
}

} // namespace
} // namespace vesk
