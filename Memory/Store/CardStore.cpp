// Default bodies of the card role, for stores that leave these operations
// out.

#include "Memory/Store/CardStore.h"

#include <algorithm>
#include <limits>

namespace vesk::memory {

using namespace kit;

void CardStore::recordMemoryUsage(const std::vector<std::string>&, const std::vector<std::string>&, std::int64_t) {}

std::vector<Card> CardStore::currentCards(const std::vector<std::string>& ids) const {
    std::vector<Card> out;
    for (auto& c : cards(ids)) {
        if (!c.deletedAt && !c.supersededBy) out.push_back(std::move(c));
    }
    return out;
}

std::vector<Card> CardStore::latestSavedCards(int limit, const std::vector<CardType>& excludingTypes) const {
    if (limit < 1) return {};
    std::vector<CardType> allowed;
    for (CardType type : kAllCardTypes) {
        if (std::find(excludingTypes.begin(), excludingTypes.end(), type) == excludingTypes.end()) {
            allowed.push_back(type);
        }
    }
    auto result = cardsInRange(ClosedRange{0, std::numeric_limits<std::int64_t>::max()}, allowed,
                               std::numeric_limits<int>::max());
    std::sort(result.begin(), result.end(), [](const Card& a, const Card& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id > b.id;
    });
    if (result.size() > static_cast<std::size_t>(limit)) result.resize(static_cast<std::size_t>(limit));
    return result;
}

std::vector<CardSearchHit> CardStore::searchHistoricalCardsFTS(const std::string&, int,
                                                               const std::optional<ClosedRange>&,
                                                               const std::optional<std::vector<CardType>>&) const {
    return {};
}

bool CardStore::claimDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) { return true; }

void CardStore::finishDerivedCardIdentity(const std::string&, const std::string&, std::int64_t) {}

bool CardStore::insertRollup(const Card&, const std::vector<Card>&) { return false; }

bool CardStore::commitDailySummary(const Card&, const std::vector<float>&, const std::string&,
                                   const std::vector<Card>&, const std::vector<WorkSession>&) {
    return false;
}

} // namespace vesk::memory
