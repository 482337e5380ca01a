// The retriever's construction, its four candidate lists, and the fusion,
// validation and scoring that turn them into the answer.

#include "Retrieval/Hybrid/HybridRetriever.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/Task.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "Memory/Knowledge/TextFragments.h"
#include "Retrieval/Hybrid/RetrievalDeadline.h"
#include "Retrieval/Query/QueryUnderstanding.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace vesk::retrieval {

using memory::CardSearchHit;
using memory::CardVectorHit;
using memory::GraphEvidenceCandidate;

namespace {

constexpr int kLexicalLimit = 50;
constexpr int kHistoricalLimit = 20;
constexpr int kVectorLimit = 50;
constexpr std::size_t kMaxSeedEntities = 4;
constexpr int kCardsPerEntity = 12;
constexpr std::size_t kEntityPhaseTarget = 12;
constexpr int kMaxGraphHops = 3;
constexpr double kMillisPerDay = 86'400'000.0;

using Labels = std::set<std::string, std::less<>>;

/// The query lower-cased, its white-space-separated pieces joined by single
/// spaces: texts differing only in case and spacing share one vector.
std::string embeddingCacheKey(const std::string& query) {
    const std::string lower = text::lowercased(query);
    std::string key;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!key.empty()) key += ' ';
        key += piece;
        piece.clear();
    };
    for (std::size_t offset = 0; offset < lower.size();) {
        const auto decoded = text::decodeScalar(lower, offset);
        if (text::isWhitespaceOrNewline(decoded.scalar)) {
            flush();
        } else {
            piece.append(lower, offset, decoded.length);
        }
        offset += decoded.length;
    }
    flush();
    return key;
}

void recordToSharedDiagnostics(const HybridRetriever::TraceEvent& event) {
    kit::DeveloperDiagnostics::shared()->record(
        kit::DeveloperTraceEvent(event.at, kit::DeveloperTraceStage::retrieval, event.title, event.detail, event.metrics));
}

template <class T>
std::vector<std::string> idsOf(const std::vector<T>& items, auto&& id) {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(id(item));
    return ids;
}

} // namespace

struct HybridRetriever::CandidateLists {
    std::vector<CardSearchHit> lexical;
    std::vector<CardSearchHit> historical;
    /// Semantic matches of at least `minVectorSimilarity`.
    std::vector<CardVectorHit> semantic;
    bool semanticAvailable = false;
    std::vector<GraphEvidenceCandidate> entityAndGraph;
};

HybridRetriever::HybridRetriever(std::shared_ptr<const memory::MemoryStore> store,
                                 std::shared_ptr<const memory::Embedder> embedder,
                                 std::shared_ptr<QueryEmbeddingCache> embeddingCache,
                                 std::chrono::nanoseconds semanticTimeout, int graphHops,
                                 std::shared_ptr<const Clock> clock, TraceRecorder trace)
    : store_(std::move(store)),
      embedder_(std::move(embedder)),
      embeddingCache_(std::move(embeddingCache)),
      semanticTimeout_(semanticTimeout),
      graphHops_(std::clamp(graphHops, 0, kMaxGraphHops)),
      clock_(std::move(clock)),
      trace_(trace ? std::move(trace) : TraceRecorder(recordToSharedDiagnostics)) {}

// ---- candidate lists --------------------------------------------------------

HybridRetriever::SemanticList HybridRetriever::semanticCandidates(const RetrievalRequest& request) const {
    try {
        // The step may outlive this call (the deadline does not wait for it),
        // so it owns everything it touches.
        auto matches = RetrievalDeadline::run(
            semanticTimeout_, RetrievalDeadline::sleepOn(clock_),
            [store = store_, embedder = embedder_, cache = embeddingCache_, clock = clock_, query = request.query,
             range = request.timeRange, types = request.types] {
                auto vector = cache->value(embeddingCacheKey(query), clock->now(),
                                           [&] { return embedder->embed(query); });
                checkCancellation();
                if (vector.empty() || !std::all_of(vector.begin(), vector.end(), [](float x) { return std::isfinite(x); })) {
                    throw SemanticUnavailable();
                }
                return store->searchCardsByVector(vector, kVectorLimit, range, types);
            });
        return {std::move(matches), true};
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        std::string_view detail = "embedding_or_vector_failure";
        try {
            throw;
        } catch (const RetrievalDeadline::Exceeded&) {
            detail = "deadline";
        } catch (...) {
        }
        trace_(TraceEvent{clock_->now(), "Semantic retrieval unavailable", std::string(detail), {}});
        return {{}, false};
    }
}

std::vector<GraphEvidenceCandidate> HybridRetriever::entityExpansion(const RetrievalRequest& request, Date now) const {
    auto seeds = store_->entitiesMatching(QueryUnderstanding::entityMentionCandidates(request.query));
    if (seeds.size() > kMaxSeedEntities) seeds.resize(kMaxSeedEntities);

    std::unordered_set<std::string> taken;
    std::vector<GraphEvidenceCandidate> result;
    for (const auto& seed : seeds) {
        checkCancellation();
        for (auto& card : store_->cardsForEntity(seed.id, kCardsPerEntity)) {
            if (!taken.insert(card.id).second) continue;
            result.push_back(GraphEvidenceCandidate{std::move(card), {}, {}});
            if (result.size() >= kEntityPhaseTarget) break;
        }
    }

    if (!request.includeHistoricalVersions && !request.timeRange) {
        const auto seedIds = idsOf(seeds, [](const kit::Entity& e) { return e.id; });
        const auto scope = request.scope;
        auto walked = store_->graphEvidence(seedIds, now.unixMillis(), graphHops_,
                                            [scope](const kit::Card& card) { return scope.allows(card); });
        for (auto& candidate : walked) {
            if (result.size() >= maxEntityCandidateCards) break;
            if (!taken.insert(candidate.card.id).second) continue;
            result.push_back(std::move(candidate));
        }
    }
    return result;
}

HybridRetriever::CandidateLists HybridRetriever::gather(const RetrievalRequest& request, Date now) const {
    const bool runHistorical =
        request.includeHistoricalVersions && request.queryClass != QueryClass::historicalConversation;

    // Structured children: a handle left unawaited when an earlier one throws
    // is cancelled and joined as it goes out of scope.
    auto lexical = spawn([&] { return store_->searchCardsFTS(request.query, kLexicalLimit, request.timeRange, request.types); });
    auto semantic = spawn([&] { return semanticCandidates(request); });
    auto entities = spawn([&] { return entityExpansion(request, now); });
    Task<std::vector<CardSearchHit>> historical;
    if (runHistorical) {
        historical = spawn([&] {
            return store_->searchHistoricalCardsFTS(request.query, kHistoricalLimit, request.timeRange, request.types);
        });
    }

    CandidateLists lists;
    lists.lexical = lexical.value();
    if (historical.valid()) lists.historical = historical.value();
    auto semanticList = semantic.value();
    lists.entityAndGraph = entities.value();

    for (auto& match : semanticList.matches) {
        if (match.similarity >= minVectorSimilarity) lists.semantic.push_back(std::move(match)); // NaN fails too
    }
    lists.semanticAvailable = semanticList.available;
    return lists;
}

// ---- fusion, validation and scoring -----------------------------------------

std::vector<RetrievedCard> HybridRetriever::retrieve(const RetrievalRequest& request, Date now) const {
    checkCancellation();
    if (request.limit <= 0 || text::trimmingWhitespaceAndNewlines(request.query).empty()) return {};
    const auto start = clock_->monotonicNow();
    const auto baseline = embeddingCache_->metrics();

    const CandidateLists lists = gather(request, now);

    // Fusion: each list adds 1 / (k + position) per card; only positions count.
    struct Fused {
        double score = 0;
        Labels via;
    };
    std::unordered_map<std::string, Fused> fused;
    auto addList = [&](const std::vector<std::string>& ids, std::string_view label) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto& entry = fused[ids[i]];
            entry.score += 1.0 / (rrfK + static_cast<double>(i + 1));
            entry.via.emplace(label);
        }
    };
    const auto cardId = [](const CardSearchHit& hit) { return hit.card.id; };
    const auto historicalIds = idsOf(lists.historical, cardId);
    std::vector<std::string> entityIds;
    std::vector<std::string> graphIds;
    std::unordered_map<std::string, const GraphEvidenceCandidate*> graphTable;
    for (const auto& candidate : lists.entityAndGraph) {
        if (candidate.entities.empty()) {
            entityIds.push_back(candidate.card.id);
        } else {
            graphIds.push_back(candidate.card.id);
            graphTable.emplace(candidate.card.id, &candidate);
        }
    }
    addList(idsOf(lists.lexical, cardId), via::fts);
    addList(historicalIds, via::historicalFts);
    addList(idsOf(lists.semantic, [](const CardVectorHit& hit) { return hit.cardId; }), via::vector);
    addList(entityIds, via::entity);
    addList(graphIds, via::graph);

    if (fused.empty()) {
        if (!lists.semanticAvailable) throw SemanticUnavailable();
        traceRetrieval(request, lists, 0, 0, 0, baseline, start);
        return {};
    }

    // The card table: historical versions first, then the current cards,
    // which replace them; at most two batched reads.
    std::unordered_map<std::string, kit::Card> cards;
    if (request.includeHistoricalVersions) {
        for (auto& card : store_->cards(historicalIds)) {
            if (!card.deletedAt) cards.insert_or_assign(card.id, std::move(card));
        }
    }
    std::set<std::string> wanted;
    for (const auto& [id, entry] : fused) wanted.insert(id);
    for (const auto& candidate : lists.entityAndGraph) {
        for (const auto& support : candidate.supportingCards) wanted.insert(support.id);
    }
    std::unordered_set<std::string> current;
    for (auto& card : store_->currentCards(std::vector<std::string>(wanted.begin(), wanted.end()))) {
        current.insert(card.id);
        cards.insert_or_assign(card.id, std::move(card));
    }

    const auto anchors = lexicalAnchors(request.query);
    const bool recencyOff = request.includeHistoricalVersions ||
                            (request.queryClass == QueryClass::recallPoint && request.timeRange.has_value());
    const auto preferred = preferredTypes(request.queryClass);
    const std::int64_t nowMillis = now.unixMillis();

    // A graph match stands only while every supporting card is unchanged
    // (same dossier revision) and in scope, and every entity on its path is
    // stored as the walk saw it.
    auto graphStillValid = [&](const GraphEvidenceCandidate& candidate) {
        for (const auto& support : candidate.supportingCards) {
            auto found = cards.find(support.id);
            if (found == cards.end()) return false;
            if (memory::DossierSynthesis::revision(found->second) != memory::DossierSynthesis::revision(support)) return false;
            if (!request.scope.allows(found->second)) return false;
        }
        for (const auto& entity : candidate.entities) {
            if (store_->entity(entity.id) != std::optional<kit::Entity>(entity)) return false;
        }
        return true;
    };

    std::vector<RetrievedCard> results;
    int scopeRejected = 0;
    for (auto& [id, entry] : fused) {
        const GraphEvidenceCandidate* graph = nullptr;
        if (auto found = graphTable.find(id); found != graphTable.end()) {
            if (graphStillValid(*found->second)) {
                graph = found->second;
            } else {
                entry.via.erase(std::string(via::graph));
                if (auto at = std::find(graphIds.begin(), graphIds.end(), id); at != graphIds.end()) {
                    entry.score -= 1.0 / (rrfK + static_cast<double>(at - graphIds.begin()) + 1);
                }
                if (entry.via.empty()) continue;
            }
        }
        if (current.contains(id)) entry.via.erase(std::string(via::historicalFts));
        auto found = cards.find(id);
        if (found == cards.end()) continue;
        const kit::Card& card = found->second;
        const bool historicalAllowed = request.includeHistoricalVersions && entry.via.contains(via::historicalFts);
        if (card.deletedAt || (card.supersededBy && !historicalAllowed)) continue;
        if (!request.scope.allows(card)) {
            ++scopeRejected;
            continue;
        }
        if (request.timeRange && !request.timeRange->contains(card.occurredAt)) continue;
        if (request.types && !request.types->empty() &&
            std::find(request.types->begin(), request.types->end(), card.type) == request.types->end()) {
            continue;
        }

        RetrievalScoreBreakdown breakdown;
        breakdown.fusion = entry.score;
        if (!recencyOff) {
            const double ageDays = std::max(0.0, static_cast<double>(nowMillis - card.occurredAt) / kMillisPerDay);
            const double floor = request.queryClass == QueryClass::recallPoint ? 0.35 : 0.15;
            breakdown.recencyMultiplier = std::pow(2.0, -ageDays / recencyHalfLifeDays) + floor;
        }
        breakdown.importanceMultiplier = card.importance + 0.5;
        if (card.pinned) breakdown.pinnedMultiplier = request.queryClass == QueryClass::recallPoint ? 1.15 : 1.5;
        if (preferred.contains(card.type)) breakdown.typeMultiplier = 1.2;
        const bool anchorClass =
            request.queryClass == QueryClass::recallPoint || request.queryClass == QueryClass::recallTopic;
        const bool lexicalMatch = entry.via.contains(via::fts) || entry.via.contains(via::historicalFts);
        if (anchorClass && lexicalMatch && lexicalOverlapCount(anchors, card) >= 1) breakdown.lexicalAnchorMultiplier = 1.35;
        breakdown.finalScore = entry.score * breakdown.recencyMultiplier * breakdown.importanceMultiplier *
                               breakdown.pinnedMultiplier * breakdown.typeMultiplier *
                               breakdown.lexicalAnchorMultiplier;

        RetrievedCard result{card, breakdown.finalScore, entry.via, breakdown, {}, {}};
        if (graph) {
            result.graphSupportingCards = graph->supportingCards;
            result.graphEntities = graph->entities;
        }
        results.push_back(std::move(result));
    }

    std::sort(results.begin(), results.end(), [](const RetrievedCard& a, const RetrievedCard& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.card.occurredAt != b.card.occurredAt) return a.card.occurredAt > b.card.occurredAt;
        return a.card.id < b.card.id;
    });
    results = prioritizingPersonalEvidence(results, request.personalFactKind, request.personalFactQuery);
    results = dedupeNearDuplicates(results);
    if (request.includeHistoricalVersions) {
        results = preservingHistoricalCandidate(results, request.limit);
    } else if (results.size() > static_cast<std::size_t>(request.limit)) {
        results.resize(static_cast<std::size_t>(request.limit));
    }

    traceRetrieval(request, lists, fused.size(), results.size(), scopeRejected, baseline, start);
    return results;
}

void HybridRetriever::traceRetrieval(const RetrievalRequest& request, const CandidateLists& lists, std::size_t fused,
                                     std::size_t selected, int scopeRejected,
                                     const QueryEmbeddingCacheMetrics& baseline, std::chrono::nanoseconds start) const {
    const auto metrics = embeddingCache_->metrics();
    const auto elapsed = clock_->monotonicNow() - start;
    const std::string detail = "query_class=" + std::string(toString(request.queryClass)) +
                               " scope=" + memory::joined(request.scope.allowedNamespaces, ",");
    trace_(TraceEvent{
        clock_->now(), "Hybrid retrieval", detail,
        {
            {"fts_candidates", static_cast<double>(lists.lexical.size())},
            {"vector_candidates", static_cast<double>(lists.semantic.size())},
            {"entity_candidates", static_cast<double>(lists.entityAndGraph.size())},
            {"fused_candidates", static_cast<double>(fused)},
            {"selected", static_cast<double>(selected)},
            {"scope_rejected", static_cast<double>(scopeRejected)},
            {"embedding_cache_hits", static_cast<double>(metrics.hits - baseline.hits)},
            {"embedding_cache_misses", static_cast<double>(metrics.misses - baseline.misses)},
            {"latency_ms", std::chrono::duration<double>(elapsed).count() * 1000.0},
        }});
}

} // namespace vesk::retrieval
