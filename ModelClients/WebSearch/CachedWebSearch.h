#pragma once

#include "Base/Concurrency/Guarded.h"
#include "ModelClients/WebSearch/WebSearching.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace vesk::models {

/// A short-lived answer cache in front of a search backend. A query is keyed
/// by its lower-cased, trimmed text, its freshness, count and language; an
/// answer is served again until it expires (90 s for `day`, 600 s for
/// `week`, 1,800 s otherwise, counted from the moment the search began) with
/// `servedFromCache` set. At most 64 entries are kept. Failures of the
/// backend pass through and are not stored. Nothing is persisted.
///
/// Safe to use from several threads: the backend is called outside the
/// lock, so two concurrent misses of one key both reach it and the later
/// store wins.
class CachedWebSearch final : public WebSearching {
public:
    static constexpr std::size_t kCapacity = 64;

    /// `now` defaults to the system clock's wall time.
    explicit CachedWebSearch(std::shared_ptr<WebSearching> upstream, std::function<Date()> now = {});

    WebSearchAnswer search(const WebSearchQuery& query) override;

    /// The time to live of an answer of `freshness`, in seconds.
    static double timeToLive(WebFreshness freshness);

    std::size_t entryCount() const;

private:
    using Key = std::tuple<std::string, std::string, int, std::string>;
    struct Entry {
        WebSearchAnswer answer;
        Date expiresAt;
    };

    void store(std::map<Key, Entry>& entries, const Key& key, WebSearchAnswer answer, WebFreshness freshness,
               Date now);

    std::shared_ptr<WebSearching> upstream_;
    std::function<Date()> now_;
    Guarded<std::map<Key, Entry>> entries_;
};

} // namespace vesk::models
