// The graph evidence walk: from up to four entities, breadth first along
// strong, currently valid relations for at most three hops, collecting the
// cards that evidence each relation crossed and the newest cards of each
// entity reached. Every limit is fixed, so one call does bounded work.

#include "Memory/Knowledge/ClaimKey.h"
#include "Memory/Knowledge/RelationVocabulary.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::size_t kMaxStartEntities = 4;
constexpr int kMaxHops = 3;
constexpr std::int64_t kMaxEdgeRowsPerEntity = 8;
constexpr std::int64_t kMaxEdgeRows = 24;
constexpr std::size_t kMaxCandidates = 24;
constexpr std::size_t kMaxVisitedEntities = 12;

/// One queued position of the walk.
struct Route {
    Entity entity;
    int depth = 0;
    /// The edge cards crossed to get here, in order.
    std::vector<Card> sources;
    /// The path's entities, start first, ending with `entity`.
    std::vector<Entity> entities;
};

std::string edgesSQL(const std::string& evidence) {
    return "SELECT edges.* FROM edges JOIN cards ON cards.id = edges.source_card\n"
           "WHERE (edges.src = ? OR edges.dst = ?) AND edges.src != edges.dst\n"
           "  AND (edges.valid_from IS NULL OR edges.valid_from <= ?)\n"
           "  AND (edges.valid_to IS NULL OR edges.valid_to > ?)\n"
           "  AND edges.confidence >= 0.8 AND edges.confidence <= 1\n"
           "  AND cards.deleted_at IS NULL AND cards.superseded_by IS NULL\n"
           "  AND cards.type NOT IN ('reflection', 'daily_summary')\n"
           "  AND " +
           evidence + "\nORDER BY edges.confidence DESC, edges.observed_at DESC, edges.id\nLIMIT ?";
}

std::string newestCardsSQL(const std::string& evidence) {
    return "SELECT cards.* FROM cards JOIN card_entities ON cards.id = card_entities.card_id\n"
           "WHERE card_entities.entity_id = ? AND cards.deleted_at IS NULL\n"
           "  AND cards.superseded_by IS NULL AND " +
           evidence + "\nORDER BY cards.occurred_at DESC, cards.id LIMIT 3";
}

/// The walk's state for one call.
class Walk {
public:
    Walk(Database& db, std::int64_t at, int hopLimit, const EntityGraphStore::CardPredicate& allows,
         std::string evidence)
        : db_(db), at_(at), hopLimit_(hopLimit), allows_(allows), edgesSQL_(edgesSQL(evidence)),
          newestCardsSQL_(newestCardsSQL(evidence)) {}

    void seed(const std::vector<std::string>& startingAt) {
        for (std::size_t i = 0; i < startingAt.size() && i < kMaxStartEntities; ++i) {
            auto entity = fetchRecord<Entity>(db_, startingAt[i]);
            if (!entity || entity->deletedAt) continue;
            if (!visited_.insert(entity->id).second) continue;
            queue_.push_back({*entity, 0, {}, {*entity}});
        }
    }

    std::vector<GraphEvidenceCandidate> run() {
        // Routes are appended while walking, so the queue is read by index.
        for (std::size_t next = 0; next < queue_.size(); ++next) {
            if (rowsFetched_ >= kMaxEdgeRows || result_.size() >= kMaxCandidates) break;
            if (queue_[next].depth >= hopLimit_) continue;
            expand(Route(queue_[next]));
        }
        return std::move(result_);
    }

private:
    void expand(const Route& route) {
        const std::int64_t rowLimit = std::min(kMaxEdgeRowsPerEntity, kMaxEdgeRows - rowsFetched_);
        const auto edges = db_.fetchAll(edgesSQL_, {route.entity.id, route.entity.id, at_, at_, rowLimit},
                                        decodeRecord<Edge>);
        rowsFetched_ += static_cast<std::int64_t>(edges.size());
        for (const auto& edge : edges) follow(route, edge);
    }

    void follow(const Route& route, const Edge& edge) {
        if (!Relations::normalized(edge.rel) || !edge.sourceCard) return;
        auto card = fetchRecord<Card>(db_, *edge.sourceCard);
        if (!card || !allows_(*card) || ClaimKey::isUnresolvedConflict(card->meta)) return;
        const std::string& farID = edge.src == route.entity.id ? edge.dst : edge.src;
        auto far = fetchRecord<Entity>(db_, farID);
        if (!far || far->deletedAt) return;

        std::vector<Card> sources = route.sources;
        sources.push_back(*card);
        std::vector<Entity> entities = route.entities;
        entities.push_back(*far);
        offer(*card, sources, entities);

        if (visited_.size() >= kMaxVisitedEntities || !visited_.insert(far->id).second) return;
        for (const auto& newest : db_.fetchAll(newestCardsSQL_, {far->id}, decodeRecord<Card>)) {
            offer(newest, sources, entities);
        }
        queue_.push_back({std::move(*far), route.depth + 1, std::move(sources), std::move(entities)});
    }

    /// Appends the card as a candidate while there is room, the predicate
    /// admits it and it was not taken before; its own card never supports it.
    void offer(const Card& card, const std::vector<Card>& sources, const std::vector<Entity>& entities) {
        if (result_.size() >= kMaxCandidates || !allows_(card) || !usedCards_.insert(card.id).second) return;
        GraphEvidenceCandidate candidate{card, {}, entities};
        std::copy_if(sources.begin(), sources.end(), std::back_inserter(candidate.supportingCards),
                     [&](const Card& source) { return source.id != card.id; });
        result_.push_back(std::move(candidate));
    }

    Database& db_;
    std::int64_t at_;
    int hopLimit_;
    const EntityGraphStore::CardPredicate& allows_;
    std::string edgesSQL_;
    std::string newestCardsSQL_;
    std::vector<Route> queue_;
    std::set<std::string> visited_;
    std::set<std::string> usedCards_;
    std::vector<GraphEvidenceCandidate> result_;
    std::int64_t rowsFetched_ = 0;
};

} // namespace

std::vector<GraphEvidenceCandidate> SQLiteMemoryStore::graphEvidence(const std::vector<std::string>& startingAt,
                                                                     std::int64_t at, int maxHops,
                                                                     const CardPredicate& allows) const {
    if (maxHops < 1) return {};
    return writer_->read([&](Database& db) {
        Walk walk(db, at, std::min(maxHops, kMaxHops), allows, currentCardEvidenceSQL(nowMillis()));
        walk.seed(startingAt);
        return walk.run();
    });
}

} // namespace vesk::memory
