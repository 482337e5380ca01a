// The retriever's pure rules (result shaping, preferred types, lexical
// anchors) and the moment expansion of retrieved cards.

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Retrieval/Hybrid/HybridRetriever.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

namespace vesk::retrieval {

using kit::CardType;

namespace {

/// 2 for the user's own statement of the asked relation, 1 for a distilled
/// one, 0 for anything else (no such statement, agent-written, or in
/// unresolved conflict with what the user saved).
int personalEvidenceTier(const kit::Card& card, PersonalFactKind kind, const std::string& query) {
    if (!PersonalFactEvidence::supportsPersonalRelation(kind, card.body, query)) return 0;
    if (card.source == kit::CardSource::agent) return 0;
    if (memory::ClaimKey::isUnresolvedConflict(card.meta)) return 0;
    if (card.source == kit::CardSource::userExplicit || card.source == kit::CardSource::journal) return 2;
    return 1;
}

std::string normalizedWords(std::string_view text) {
    return memory::joined(memory::alphanumericRuns(text::lowercased(text)), " ");
}

/// Type, title and body with case, punctuation and spacing ignored.
std::string normalizeDuplicateKey(const kit::Card& card) {
    return std::string(kit::toString(card.type)) + "|" + normalizedWords(card.title) + "|" + normalizedWords(card.body);
}

bool hasNumeral(std::string_view piece) {
    for (std::size_t offset = 0; offset < piece.size();) {
        const auto decoded = text::decodeScalar(piece, offset);
        if (u_getIntPropertyValue(static_cast<UChar32>(decoded.scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
        offset += decoded.length;
    }
    return false;
}

} // namespace

std::vector<RetrievedCard> HybridRetriever::prioritizingPersonalEvidence(const std::vector<RetrievedCard>& cards,
                                                                         const std::optional<PersonalFactKind>& kind,
                                                                         const std::string& query) {
    if (!kind) return cards;
    std::vector<std::pair<int, const RetrievedCard*>> tiered;
    tiered.reserve(cards.size());
    for (const auto& card : cards) tiered.emplace_back(personalEvidenceTier(card.card, *kind, query), &card);
    std::stable_sort(tiered.begin(), tiered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<RetrievedCard> result;
    result.reserve(cards.size());
    for (const auto& [tier, card] : tiered) result.push_back(*card);
    return result;
}

std::vector<RetrievedCard> HybridRetriever::dedupeNearDuplicates(const std::vector<RetrievedCard>& cards) {
    std::unordered_set<std::string> seen;
    std::vector<RetrievedCard> result;
    for (const auto& card : cards) {
        if (seen.insert(normalizeDuplicateKey(card.card)).second) result.push_back(card);
    }
    return result;
}

std::vector<RetrievedCard> HybridRetriever::preservingHistoricalCandidate(const std::vector<RetrievedCard>& cards,
                                                                          int limit) {
    if (limit < 1) return {};
    const auto headSize = std::min(cards.size(), static_cast<std::size_t>(limit));
    std::vector<RetrievedCard> head(cards.begin(), cards.begin() + static_cast<std::ptrdiff_t>(headSize));
    auto historical = std::find_if(cards.begin(), cards.end(),
                                   [](const RetrievedCard& c) { return c.matchedVia.contains(via::historicalFts); });
    if (historical == cards.end()) return head;
    const std::string& keptId = historical->id();
    if (std::any_of(head.begin(), head.end(), [&](const RetrievedCard& c) { return c.id() == keptId; })) return head;

    std::vector<RetrievedCard> result{*historical};
    for (const auto& card : cards) {
        if (result.size() >= static_cast<std::size_t>(limit)) break;
        if (card.id() != keptId) result.push_back(card);
    }
    return result;
}

std::set<CardType> HybridRetriever::preferredTypes(QueryClass queryClass) {
    switch (queryClass) {
    case QueryClass::recallPoint:
        return {CardType::browsing, CardType::communication, CardType::purchaseConsideration, CardType::research,
                CardType::media};
    case QueryClass::recallTopic:
        return {CardType::research, CardType::decision, CardType::fact, CardType::task, CardType::problem};
    case QueryClass::synthesis:
        return {CardType::communication, CardType::decision, CardType::documentWork, CardType::research};
    case QueryClass::reflection:
        return {CardType::reflection, CardType::journalEntry, CardType::decision};
    case QueryClass::globalPlanning:
        return {CardType::task, CardType::decision, CardType::problem, CardType::questionOpen, CardType::dailySummary};
    case QueryClass::now:
    case QueryClass::temporalAgg:
    case QueryClass::historicalConversation:
        return {};
    }
    return {};
}

std::vector<std::string> HybridRetriever::lexicalAnchors(const std::string& query) {
    std::vector<std::string> anchors;
    for (auto& piece : memory::alphanumericRuns(text::lowercased(query))) {
        const auto length = text::characterCount(piece);
        if ((length >= 3 && hasNumeral(piece)) || length >= 5) anchors.push_back(std::move(piece));
    }
    return anchors;
}

int HybridRetriever::lexicalOverlapCount(const std::vector<std::string>& anchors, const kit::Card& card) {
    if (anchors.empty()) return 0;
    const std::string haystack = text::lowercased(card.title + "\n" + card.body);
    return static_cast<int>(std::count_if(anchors.begin(), anchors.end(), [&](const std::string& anchor) {
        return haystack.find(anchor) != std::string::npos;
    }));
}

std::vector<kit::Moment> HybridRetriever::expand(const std::vector<RetrievedCard>& cards, int momentBudgetPerCard) const {
    if (cards.empty()) return {};
    const auto budget = static_cast<std::size_t>(std::max(momentBudgetPerCard, 0));
    std::unordered_set<std::string> taken;
    std::vector<kit::Moment> result;
    for (const auto& card : cards) {
        auto moments = store_->moments(store_->momentIds(card.id()));
        std::stable_sort(moments.begin(), moments.end(),
                         [](const kit::Moment& a, const kit::Moment& b) { return a.ts > b.ts; });
        if (moments.size() > budget) moments.resize(budget);
        for (auto& moment : moments) {
            if (taken.insert(moment.id).second) result.push_back(std::move(moment));
        }
    }
    return result;
}

} // namespace vesk::retrieval
