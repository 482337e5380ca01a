#pragma once

#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Store/MemoryStore.h"
#include "Retrieval/Hybrid/QueryEmbeddingCache.h"
#include "Retrieval/Hybrid/RetrievalRecords.h"
#include "VeskKit/Records/Moment.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::retrieval {

/// Ranks the user's memory cards for one retrieval request.
///
/// One retrieval draws four candidate lists from the store at once (full-text
/// over current cards, full-text over historical versions, semantic search
/// bounded by `semanticTimeout`, and entity-linked cards widened by a graph
/// walk), fuses them by reciprocal rank, drops stale graph evidence and cards
/// outside the request's scope, state, time range and types, scores each card
/// by recency, importance, pinned state, preferred type and lexical anchors,
/// then orders, shapes and cuts the list and records one developer trace.
///
/// A value: copies share the store, the embedder and the cache. `retrieve`
/// and `expand` may run on any thread, alongside each other; the store and
/// the embedder must take concurrent calls.
class HybridRetriever {
public:
    using SemanticUnavailable = retrieval::SemanticUnavailable;
    /// One developer trace event of a retrieval, before the diagnostics
    /// reduce it to its metadata (stage `retrieval`).
    struct TraceEvent {
        Date at;
        std::string title;
        std::string detail;
        std::map<std::string, double> metrics;
        bool operator==(const TraceEvent&) const = default;
    };
    /// Where trace events go. The default records them, with a new
    /// time-ordered identifier, to the shared developer diagnostics.
    using TraceRecorder = std::function<void(const TraceEvent&)>;

    /// The constant of reciprocal-rank fusion.
    static constexpr double rrfK = 60.0;
    /// Half-life of the recency factor, in days.
    static constexpr double recencyHalfLifeDays = 14.0;
    /// Least similarity with which a semantic match stays in its list.
    static constexpr double minVectorSimilarity = 0.25;
    /// Largest size of the combined entity and graph list.
    static constexpr std::size_t maxEntityCandidateCards = 24;

    /// Clamps `graphHops` to 0...3. `clock` gives the start time of the
    /// latency metric, the cache's "now", the trace times and the semantic
    /// deadline's sleep.
    HybridRetriever(std::shared_ptr<const memory::MemoryStore> store,
                    std::shared_ptr<const memory::Embedder> embedder,
                    std::shared_ptr<QueryEmbeddingCache> embeddingCache, std::chrono::nanoseconds semanticTimeout,
                    int graphHops, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                    TraceRecorder trace = {});

    std::chrono::nanoseconds semanticTimeout() const noexcept { return semanticTimeout_; }
    int graphHops() const noexcept { return graphHops_; }

    /// The ranked cards for the request, at most `limit`; a new list owned by
    /// the caller. `now` is the reference time of the graph walk and of
    /// recency. An empty query or a limit below 1 gives nothing without
    /// touching the store. Throws CancellationError, a store error of the
    /// full-text, historical or entity lists or of the card reads, or
    /// SemanticUnavailable when nothing was found while semantic search was
    /// unavailable.
    std::vector<RetrievedCard> retrieve(const RetrievalRequest& request, Date now) const;

    /// The source moments of the cards, newest first per card, at most
    /// `momentBudgetPerCard` per card (none for a budget below 1), each moment
    /// once, in card order. Store errors end the call.
    std::vector<kit::Moment> expand(const std::vector<RetrievedCard>& cards, int momentBudgetPerCard) const;

    // ---- result shaping (pure) ----------------------------------------------

    /// Stable: cards whose body states the asked personal relation move ahead,
    /// the user's own statements (user-explicit or journal) before distilled
    /// ones; agent-written and conflicting cards rank with the rest. No kind:
    /// the input unchanged.
    static std::vector<RetrievedCard> prioritizingPersonalEvidence(const std::vector<RetrievedCard>& cards,
                                                                   const std::optional<PersonalFactKind>& kind,
                                                                   const std::string& query);
    /// The first card of each duplicate key (type, and title and body with
    /// case, punctuation and spacing ignored), in order.
    static std::vector<RetrievedCard> dedupeNearDuplicates(const std::vector<RetrievedCard>& cards);
    /// The first `limit` cards; when they hold no card matched by historical
    /// full-text search but the list does, that card first, then the first
    /// `limit` - 1 others.
    static std::vector<RetrievedCard> preservingHistoricalCandidate(const std::vector<RetrievedCard>& cards, int limit);

    // ---- scoring rules (pure) -----------------------------------------------

    /// The card types a query class prefers (type factor 1.2).
    static std::set<kit::CardType> preferredTypes(QueryClass queryClass);
    /// The lower-cased word pieces of the query, with repeats, of at least 3
    /// characters holding a numeral, or of at least 5 characters.
    static std::vector<std::string> lexicalAnchors(const std::string& query);
    /// How many anchors (repeats counted) occur in the lower-cased title, a
    /// line feed and the body.
    static int lexicalOverlapCount(const std::vector<std::string>& anchors, const kit::Card& card);

private:
    struct SemanticList {
        std::vector<memory::CardVectorHit> matches;
        bool available = false;
    };
    struct CandidateLists;

    SemanticList semanticCandidates(const RetrievalRequest& request) const;
    std::vector<memory::GraphEvidenceCandidate> entityExpansion(const RetrievalRequest& request, Date now) const;
    CandidateLists gather(const RetrievalRequest& request, Date now) const;
    void traceRetrieval(const RetrievalRequest& request, const CandidateLists& lists, std::size_t fused,
                        std::size_t selected, int scopeRejected, const QueryEmbeddingCacheMetrics& baseline,
                        std::chrono::nanoseconds start) const;

    std::shared_ptr<const memory::MemoryStore> store_;
    std::shared_ptr<const memory::Embedder> embedder_;
    std::shared_ptr<QueryEmbeddingCache> embeddingCache_;
    std::chrono::nanoseconds semanticTimeout_;
    int graphHops_;
    std::shared_ptr<const Clock> clock_;
    TraceRecorder trace_;
};

} // namespace vesk::retrieval
