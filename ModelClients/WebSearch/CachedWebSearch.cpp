#include "ModelClients/WebSearch/CachedWebSearch.h"

#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "Base/Time/Clock.h"

#include <algorithm>
#include <utility>

namespace vesk::models {

CachedWebSearch::CachedWebSearch(std::shared_ptr<WebSearching> upstream, std::function<Date()> now)
    : upstream_(std::move(upstream)), now_(std::move(now)) {
    if (!now_) now_ = [] { return SystemClock::shared()->now(); };
}

double CachedWebSearch::timeToLive(WebFreshness freshness) {
    switch (freshness) {
    case WebFreshness::day: return 90;
    case WebFreshness::week: return 600;
    case WebFreshness::month:
    case WebFreshness::year:
    case WebFreshness::any: return 1800;
    }
    return 1800;
}

std::size_t CachedWebSearch::entryCount() const {
    return entries_.read([](const auto& entries) { return entries.size(); });
}

WebSearchAnswer CachedWebSearch::search(const WebSearchQuery& query) {
    const Key key{text::trimmingWhitespaceAndNewlines(text::lowercased(query.text)),
                  std::string(toString(query.freshness)), query.count, query.language};
    const Date now = now_();
    auto cached = entries_.read([&](const auto& entries) -> std::optional<WebSearchAnswer> {
        const auto found = entries.find(key);
        if (found == entries.end() || !(found->second.expiresAt > now)) return std::nullopt;
        return found->second.answer;
    });
    if (cached) {
        cached->servedFromCache = true;
        return *cached;
    }

    WebSearchAnswer answer = upstream_->search(query);
    answer.servedFromCache = false;
    entries_.withLock([&](auto& entries) { store(entries, key, answer, query.freshness, now); });
    return answer;
}

void CachedWebSearch::store(std::map<Key, Entry>& entries, const Key& key, WebSearchAnswer answer,
                            WebFreshness freshness, Date now) {
    entries.insert_or_assign(key, Entry{std::move(answer), now.addingTimeInterval(timeToLive(freshness))});
    if (entries.size() <= kCapacity) return;
    std::erase_if(entries, [&](const auto& entry) { return !(entry.second.expiresAt > now); });
    while (entries.size() > kCapacity) {
        const auto earliest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.expiresAt < b.second.expiresAt;
        });
        entries.erase(earliest);
    }
}

} // namespace vesk::models
