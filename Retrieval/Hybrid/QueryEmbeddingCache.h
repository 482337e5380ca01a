#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk::retrieval {

/// A snapshot of the cache's counters and size (stale entries included).
struct QueryEmbeddingCacheMetrics {
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    std::int64_t expirations = 0;
    std::int64_t evictions = 0;
    std::int64_t entries = 0;

    bool operator==(const QueryEmbeddingCacheMetrics&) const = default;
};

/// The memo of query vectors: a vector embedded once is served again while
/// its entry is fresh (`expiresAt` strictly later than the caller's `now`),
/// with at most `capacity` entries, the least recently used leaving first.
///
/// Every member is safe from any thread; the state sits behind one lock that
/// is never held while the producer runs, so concurrent lookups of one
/// missing key each count a miss, each run their producer, and the last
/// store wins. Stale entries are not swept: they leave by being replaced
/// after a miss on their key, by eviction or by `removeAll()`.
class QueryEmbeddingCache {
public:
    using Producer = std::function<std::vector<float>()>;

    /// A `ttl` below 0 (or not a number) becomes 0; a `capacity` below 1
    /// becomes 1.
    QueryEmbeddingCache(double ttl, std::int64_t capacity);

    double ttl() const noexcept { return ttl_; }
    std::int64_t capacity() const noexcept { return capacity_; }

    /// The vector for `key`: from a fresh entry, else from `produce()`, stored
    /// to expire at `now` plus the ttl. A producer error reaches the caller
    /// unchanged and stores nothing; a task cancelled while producing gets
    /// CancellationError and the vector is not stored.
    std::vector<float> value(const std::string& key, Date now, const Producer& produce);

    /// Drops every entry; counters and the use clock stay.
    void removeAll();
    /// Entries held, stale ones included.
    std::int64_t count() const;
    QueryEmbeddingCacheMetrics metrics() const;

private:
    struct Entry {
        std::vector<float> vector;
        Date expiresAt;
        std::uint64_t lastUsed = 0;
    };
    struct State {
        std::unordered_map<std::string, Entry> entries;
        /// Advances on every lookup, wrapping on overflow.
        std::uint64_t clock = 0;
        QueryEmbeddingCacheMetrics counters;
    };

    /// Evicts the least recently used entries beyond the capacity.
    void trim(State& state) const;

    double ttl_;
    std::int64_t capacity_;
    Guarded<State> state_;
};

} // namespace vesk::retrieval
