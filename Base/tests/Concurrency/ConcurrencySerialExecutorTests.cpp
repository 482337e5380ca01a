#include "Base/Concurrency/SerialExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

TEST(ConcurrencySerialExecutor, RunsClosuresInSubmissionOrderOnOneThread) {
    SerialExecutor executor;
    std::vector<int> order; // touched only on the executor's thread
    std::thread::id first;
    bool oneThread = true;
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(executor.submit([&, i] {
            if (i == 0) first = std::this_thread::get_id();
            oneThread = oneThread && first == std::this_thread::get_id() && executor.isCurrent();
            order.push_back(i);
        }));
    }
    const auto result = executor.submitAndWait([&] { return order; });
    ASSERT_EQ(result.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(result[i], i);
    EXPECT_TRUE(oneThread);
    EXPECT_FALSE(executor.isCurrent());
}

TEST(ConcurrencySerialExecutor, SubmitAndWaitReturnsOrRethrowsAndNestsWithoutDeadlock) {
    SerialExecutor executor;
    EXPECT_EQ(executor.submitAndWait([] { return std::string("main"); }), "main");
    EXPECT_THROW(executor.submitAndWait([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    // From the executor's own thread the call runs inline.
    EXPECT_EQ(executor.submitAndWait([&] { return executor.submitAndWait([] { return 5; }) + 1; }), 6);
    // A throwing fire-and-forget closure leaves the executor working.
    executor.submit([] { throw std::runtime_error("discarded"); });
    EXPECT_EQ(executor.submitAndWait([] { return 1; }), 1);
}

TEST(ConcurrencySerialExecutor, ClosuresRunWithTheSubmittersContext) {
    static const TaskLocal<std::string> session(std::string("none"));
    SerialExecutor executor;
    Guarded<std::vector<std::string>> seen;
    session.withValue("a", [&] {
        executor.submit([&] { seen.withLock([](auto& s) { s.push_back(session.get()); }); });
    });
    auto fromTask = session.withValue("b", [&] {
        return spawn([&] { return executor.submitAndWait([] { return session.get(); }); });
    });
    EXPECT_EQ(fromTask.value(), "b");
    EXPECT_EQ(executor.submitAndWait([] { return session.get(); }), "none");
    EXPECT_EQ(seen.snapshot(), std::vector<std::string>{"a"});
}

TEST(ConcurrencySerialExecutor, DestructionDrainsTheQueue) {
    auto ran = std::make_shared<Guarded<int>>(0);
    {
        SerialExecutor executor;
        for (int i = 0; i < 100; ++i) executor.submit([ran] { ran->withLock([](int& n) { ++n; }); });
    }
    EXPECT_EQ(ran->snapshot(), 100);
}

TEST(ConcurrencySerialExecutor, DropDiscardsQueuedWorkAndFailsWaiters) {
    SerialExecutor executor;
    Guarded<bool> gate(false);
    Guarded<std::vector<std::string>> ran;
    Guarded<int> discarded(0);
    struct CountsDiscard {
        Guarded<int>* discarded;
        bool ran = false;
        CountsDiscard(Guarded<int>* d) : discarded(d) {}
        CountsDiscard(CountsDiscard&& other) noexcept : discarded(std::exchange(other.discarded, nullptr)) {}
        ~CountsDiscard() {
            if (discarded && !ran) discarded->withLock([](int& n) { ++n; });
        }
    };

    Guarded<bool> started(false);
    executor.submit([&] {
        started.withLock([](bool& s) { s = true; });
        gate.waitUntil([](bool open) { return open; });
        ran.withLock([](auto& r) { r.push_back("blocker"); });
    });
    for (int i = 0; i < 3; ++i) {
        executor.submit([&, marker = std::make_shared<CountsDiscard>(&discarded)] {
            marker->ran = true;
            ran.withLock([](auto& r) { r.push_back("queued"); });
        });
    }
    // A waiter whose closure is queued (or refused, should the drop win the
    // race) must be told, never left waiting.
    auto waiter = spawn([&] { return executor.submitAndWait([] { return 1; }); });

    started.waitUntil([](bool s) { return s; });
    std::jthread stopper([&] { executor.shutdown(SerialExecutor::Shutdown::drop); });
    discarded.waitUntil([](int n) { return n == 3; });
    EXPECT_THROW(waiter.value(), SerialExecutorError);
    gate.withLock([](bool& open) { open = true; });
    stopper.join();

    EXPECT_EQ(ran.snapshot(), std::vector<std::string>{"blocker"});
    EXPECT_FALSE(executor.submit([] {}));
    EXPECT_THROW(executor.submitAndWait([] { return 0; }), SerialExecutorError);
}

TEST(ConcurrencySerialExecutor, ShutdownFromItsOwnThreadDoesNotDeadlock) {
    auto executor = std::make_unique<SerialExecutor>();
    executor->submitAndWait([&] { executor->shutdown(); });
    EXPECT_FALSE(executor->submit([] {}));
    executor.reset();
}

} // namespace
} // namespace vesk
