#pragma once

// The values in which callers ask the hybrid retriever for memory cards and
// in which it answers. Plain values, safe to hand between threads.

#include "Base/Core/Error.h"
#include "Memory/Knowledge/MemoryScope.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "Retrieval/Query/PersonalFactKind.h"
#include "Retrieval/Query/QueryClass.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Entity.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::retrieval {

/// One retrieval: what to search for, in which memory namespaces, and how
/// many cards to return. The constructor takes every field and checks none.
struct RetrievalRequest {
    /// The search text, used unchanged for full-text search and embedding.
    std::string query;
    QueryClass queryClass;
    /// Inclusive bound on the card's `occurredAt`; absent: no bound.
    std::optional<memory::ClosedRange> timeRange;
    /// Allowed card types; absent or empty: every type.
    std::optional<std::vector<kit::CardType>> types;
    /// Most results; zero or less returns none.
    int limit;
    memory::MemoryRetrievalScope scope;
    /// Superseded versions found by historical full-text search may be
    /// returned, and recency decay is off.
    bool includeHistoricalVersions;
    /// When present, evidence stating this kind of personal fact moves ahead.
    std::optional<PersonalFactKind> personalFactKind;
    /// The wording `personalFactKind` is tested against.
    std::string personalFactQuery;

    RetrievalRequest(std::string query, QueryClass queryClass, std::optional<memory::ClosedRange> timeRange,
                     std::optional<std::vector<kit::CardType>> types, int limit, memory::MemoryRetrievalScope scope,
                     bool includeHistoricalVersions, std::optional<PersonalFactKind> personalFactKind,
                     std::string personalFactQuery)
        : query(std::move(query)),
          queryClass(queryClass),
          timeRange(std::move(timeRange)),
          types(std::move(types)),
          limit(limit),
          scope(std::move(scope)),
          includeHistoricalVersions(includeHistoricalVersions),
          personalFactKind(personalFactKind),
          personalFactQuery(std::move(personalFactQuery)) {}

    bool operator==(const RetrievalRequest&) const = default;
};

/// The factors of one card's score; `finalScore` is the product of `fusion`
/// and the five multipliers.
struct RetrievalScoreBreakdown {
    /// Reciprocal-rank fusion score, after any graph correction.
    double fusion = 0;
    double recencyMultiplier = 1;
    double importanceMultiplier = 1;
    double pinnedMultiplier = 1;
    double typeMultiplier = 1;
    double lexicalAnchorMultiplier = 1;
    double finalScore = 0;

    /// Fusion 0, every multiplier 1, final score 0.
    static RetrievalScoreBreakdown zero() { return {}; }

    /// Exactly the seven keys "fusion", "recency_multiplier",
    /// "importance_multiplier", "pinned_multiplier", "type_multiplier",
    /// "lexical_anchor_multiplier" and "final_score".
    std::map<std::string, double> metrics() const;

    bool operator==(const RetrievalScoreBreakdown&) const = default;
};

/// The labels of the candidate lists in `RetrievedCard::matchedVia`.
namespace via {
inline constexpr std::string_view fts = "fts";
inline constexpr std::string_view historicalFts = "historical_fts";
inline constexpr std::string_view vector = "vector";
inline constexpr std::string_view entity = "entity";
inline constexpr std::string_view graph = "graph";
} // namespace via

/// One result: the stored card, its score and where it came from.
struct RetrievedCard {
    kit::Card card;
    /// Equal to `breakdown.finalScore`.
    double score = 0;
    /// The candidate lists that produced the card (labels in `via`).
    std::set<std::string, std::less<>> matchedVia;
    RetrievalScoreBreakdown breakdown;
    /// The cards supporting a valid graph match; empty otherwise.
    std::vector<kit::Card> graphSupportingCards;
    /// The entities of that graph path; empty otherwise.
    std::vector<kit::Entity> graphEntities;

    /// The card's identifier.
    const std::string& id() const { return card.id; }

    bool operator==(const RetrievedCard&) const = default;
};

/// The one case of SemanticUnavailable.
enum class SemanticUnavailableCase { semanticUnavailable };

inline constexpr std::pair<SemanticUnavailableCase, std::string_view> kSemanticUnavailableCaseRaw[] = {
    {SemanticUnavailableCase::semanticUnavailable, "semanticUnavailable"},
};

constexpr std::string_view toString(SemanticUnavailableCase errorCase) {
    return rawCode(kSemanticUnavailableCaseRaw, errorCase);
}

/// Thrown by a retrieval that found nothing while semantic search was
/// unavailable, so "nothing" cannot be trusted.
class SemanticUnavailable : public CaseError<SemanticUnavailableCase> {
public:
    static constexpr std::string_view kDescription =
        "Semantic memory search is temporarily unavailable; no exact matches were found.";
    SemanticUnavailable() : CaseError(Case::semanticUnavailable, std::string(kDescription)) {}
};

} // namespace vesk::retrieval
