#include "Base/Concurrency/Guarded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Base/Concurrency/Task.h"

namespace vesk {
namespace {

struct Accounts {
    long a = 1'000'000;
    long b = 0;
};

TEST(Guarded, ManyThreadsKeepTotals) {
    Guarded<Accounts> accounts;
    Guarded<long> counter;
    constexpr int kThreads = 8;
    constexpr int kRounds = 5'000;
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Half the threads move money one way, half the other; every
                // read in between must see the sum intact.
                accounts.withLock([&](Accounts& s) {
                    const long amount = (t % 2 == 0) ? 3 : -2;
                    s.a -= amount;
                    s.b += amount;
                });
                EXPECT_EQ(accounts.read([](const Accounts& s) { return s.a + s.b; }), 1'000'000);
                counter.withLock([](long& c) { ++c; });
            }
        });
    }
    threads.clear();
    EXPECT_EQ(counter.snapshot(), kThreads * kRounds);
    const Accounts end = accounts.snapshot();
    EXPECT_EQ(end.a + end.b, 1'000'000);
    EXPECT_EQ(end.b, (kThreads / 2) * kRounds * 3 - (kThreads / 2) * kRounds * 2);
}

TEST(Guarded, WaitUntilTakesEachItemExactlyOnce) {
    Guarded<std::vector<int>> queue;
    Guarded<std::vector<int>> taken;
    constexpr int kConsumers = 4;
    constexpr int kItems = 400;
    std::vector<std::jthread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
            for (int i = 0; i < kItems / kConsumers; ++i) {
                const int item = queue.waitUntil([](const std::vector<int>& q) { return !q.empty(); },
                                                 [](std::vector<int>& q) {
                                                     const int front = q.front();
                                                     q.erase(q.begin());
                                                     return front;
                                                 });
                taken.withLock([&](std::vector<int>& t) { t.push_back(item); });
            }
        });
    }
    for (int i = 0; i < kItems; ++i) queue.withLock([&](std::vector<int>& q) { q.push_back(i); });
    consumers.clear();

    std::vector<int> all = taken.snapshot();
    std::sort(all.begin(), all.end());
    std::vector<int> expected(kItems);
    for (int i = 0; i < kItems; ++i) expected[i] = i;
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(queue.snapshot().empty());
}

TEST(Guarded, WaitUntilThrowsWhenCancelled) {
    Guarded<int> value;
    CancellationSource source;
    auto waiter = spawn([&] { value.waitUntil([](int v) { return v == 42; }, source.token()); });
    source.cancel();
    EXPECT_THROW(waiter.value(), CancellationError);

    // Already cancelled: throws without waiting, even on the current task's token.
    CancellationBinding binding(source.token());
    EXPECT_THROW(value.waitUntil([](int v) { return v == 42; }), CancellationError);
}

TEST(Guarded, WaitUntilWakesOnChangeAndSeesTheStateItWaitedFor) {
    Guarded<int> value;
    auto waiter = spawn([&] {
        return value.waitUntil([](int v) { return v >= 3; }, [](int& v) { return v * 10; });
    });
    for (int i = 0; i < 3; ++i) value.withLock([](int& v) { ++v; });
    EXPECT_EQ(waiter.value(), 30);
}

TEST(Guarded, ThrowingClosureReleasesTheLock) {
    Guarded<int> value(1);
    EXPECT_THROW(value.withLock([](int& v) {
        v = 2;
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    // The lock is free again, from this thread and from another.
    EXPECT_EQ(value.snapshot(), 2);
    EXPECT_EQ(spawn([&] { return value.read([](int v) { return v; }); }).value(), 2);
}

} // namespace
} // namespace vesk
