#include "Retrieval/Hybrid/QueryEmbeddingCache.h"

#include "Base/Concurrency/Cancellation.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk::retrieval {

QueryEmbeddingCache::QueryEmbeddingCache(double ttl, std::int64_t capacity)
    : ttl_(std::isnan(ttl) || ttl < 0 ? 0 : ttl), capacity_(std::max<std::int64_t>(capacity, 1)) {}

std::vector<float> QueryEmbeddingCache::value(const std::string& key, Date now, const Producer& produce) {
    auto cached = state_.withLock([&](State& state) -> std::optional<std::vector<float>> {
        ++state.clock; // unsigned: wraps
        auto found = state.entries.find(key);
        if (found != state.entries.end() && found->second.expiresAt > now) {
            ++state.counters.hits;
            found->second.lastUsed = state.clock;
            return found->second.vector;
        }
        ++state.counters.misses;
        if (found != state.entries.end()) ++state.counters.expirations;
        return std::nullopt;
    });
    if (cached) return std::move(*cached);

    std::vector<float> vector = produce();
    checkCancellation();
    state_.withLock([&](State& state) {
        state.entries.insert_or_assign(key, Entry{vector, now.addingTimeInterval(ttl_), state.clock});
        trim(state);
    });
    return vector;
}

void QueryEmbeddingCache::trim(State& state) const {
    const auto excess = static_cast<std::int64_t>(state.entries.size()) - capacity_;
    if (excess <= 0) return;
    std::vector<std::pair<std::uint64_t, std::string>> byUse;
    byUse.reserve(state.entries.size());
    for (const auto& [key, entry] : state.entries) byUse.emplace_back(entry.lastUsed, key);
    std::stable_sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::int64_t i = 0; i < excess; ++i) {
        state.entries.erase(byUse[static_cast<std::size_t>(i)].second);
        ++state.counters.evictions;
    }
}

void QueryEmbeddingCache::removeAll() {
    state_.withLock([](State& state) { state.entries.clear(); });
}

std::int64_t QueryEmbeddingCache::count() const {
    return state_.read([](const State& state) { return static_cast<std::int64_t>(state.entries.size()); });
}

QueryEmbeddingCacheMetrics QueryEmbeddingCache::metrics() const {
    return state_.read([](const State& state) {
        auto snapshot = state.counters;
        snapshot.entries = static_cast<std::int64_t>(state.entries.size());
        return snapshot;
    });
}

} // namespace vesk::retrieval
