// The query-embedding cache: freshness on the caller's time, the LRU trim,
// the counters, producer failures and concurrent misses.

#include "Base/Concurrency/Guarded.h"
#include "Base/Concurrency/Task.h"
#include "Retrieval/Hybrid/QueryEmbeddingCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>

namespace vesk::retrieval {
namespace {

const Date t0 = Date::fromReferenceSeconds(1000);

QueryEmbeddingCache::Producer vectorOf(float x, int* calls = nullptr) {
    return [x, calls] {
        if (calls) ++*calls;
        return std::vector<float>{x};
    };
}

TEST(QueryEmbeddingCache, ArgumentsAreClamped) {
    QueryEmbeddingCache cache(-5, 0);
    EXPECT_EQ(cache.ttl(), 0);
    EXPECT_EQ(cache.capacity(), 1);
    EXPECT_EQ(QueryEmbeddingCache(std::numeric_limits<double>::quiet_NaN(), 3).ttl(), 0);
}

TEST(QueryEmbeddingCache, FreshUntilJustBeforeExpiry) {
    QueryEmbeddingCache cache(60, 4);
    int calls = 0;
    EXPECT_EQ(cache.value("k", t0, vectorOf(1, &calls)), std::vector<float>{1});
    EXPECT_EQ(cache.value("k", t0.addingTimeInterval(59), vectorOf(2, &calls)), std::vector<float>{1});
    EXPECT_EQ(calls, 1);
    // At exactly expiresAt the entry is stale: a miss and an expiration.
    EXPECT_EQ(cache.value("k", t0.addingTimeInterval(60), vectorOf(3, &calls)), std::vector<float>{3});
    EXPECT_EQ(cache.metrics(), (QueryEmbeddingCacheMetrics{1, 2, 1, 0, 1}));
}

TEST(QueryEmbeddingCache, ZeroTtlAlwaysMissesButStillStores) {
    QueryEmbeddingCache cache(0, 4);
    int calls = 0;
    cache.value("k", t0, vectorOf(1, &calls));
    cache.value("k", t0, vectorOf(1, &calls));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cache.metrics(), (QueryEmbeddingCacheMetrics{0, 2, 1, 0, 1}));
}

TEST(QueryEmbeddingCache, LeastRecentlyUsedEntryIsEvicted) {
    QueryEmbeddingCache cache(60, 2);
    cache.value("a", t0, vectorOf(1));
    cache.value("b", t0, vectorOf(2));
    cache.value("a", t0, vectorOf(9)); // hit: a is now the most recent
    cache.value("c", t0, vectorOf(3));
    EXPECT_EQ(cache.metrics().evictions, 1);
    EXPECT_EQ(cache.count(), 2);
    int calls = 0;
    EXPECT_EQ(cache.value("a", t0, vectorOf(7, &calls)), std::vector<float>{1});
    EXPECT_EQ(cache.value("b", t0, vectorOf(8, &calls)), std::vector<float>{8});
    EXPECT_EQ(calls, 1);
}

TEST(QueryEmbeddingCache, ProducerErrorStoresNothingAndKeepsTheStaleEntry) {
    QueryEmbeddingCache cache(10, 4);
    cache.value("k", t0, vectorOf(1));
    const auto later = t0.addingTimeInterval(30);
    EXPECT_THROW(cache.value("k", later, []() -> std::vector<float> { throw std::runtime_error("model"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.metrics(), (QueryEmbeddingCacheMetrics{0, 2, 1, 0, 1}));
    EXPECT_THROW(cache.value("new", later, []() -> std::vector<float> { throw std::runtime_error("model"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.count(), 1);
}

TEST(QueryEmbeddingCache, CancelledWhileProducingStoresNothing) {
    QueryEmbeddingCache cache(60, 4);
    CancellationSource source;
    CancellationBinding binding(source.token());
    EXPECT_THROW(cache.value("k", t0,
                             [&] {
                                 source.cancel();
                                 return std::vector<float>{1};
                             }),
                 CancellationError);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.metrics().misses, 1);
}

TEST(QueryEmbeddingCache, ConcurrentMissesOfOneKeyBothProduceAndOneEntryRemains) {
    QueryEmbeddingCache cache(60, 4);
    Guarded<int> producing(0);
    std::atomic<int> calls{0};
    auto producer = [&] {
        ++calls;
        producing.withLock([](int& n) { ++n; });
        producing.waitUntil([](int n) { return n == 2; }); // both are inside at once
        return std::vector<float>{1};
    };
    auto first = spawn([&] { return cache.value("k", t0, producer); });
    auto second = spawn([&] { return cache.value("k", t0, producer); });
    first.value();
    second.value();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(cache.metrics().misses, 2);
    EXPECT_EQ(cache.count(), 1);
}

TEST(QueryEmbeddingCache, RemoveAllKeepsCounters) {
    QueryEmbeddingCache cache(60, 4);
    cache.value("a", t0, vectorOf(1));
    cache.value("a", t0, vectorOf(1));
    cache.removeAll();
    EXPECT_EQ(cache.metrics(), (QueryEmbeddingCacheMetrics{1, 1, 0, 0, 0}));
}

} // namespace
} // namespace vesk::retrieval
