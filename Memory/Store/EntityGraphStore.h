#pragma once

#include "Memory/Store/DossierRecords.h"
#include "Memory/Store/DuplicateEntityPair.h"
#include "Memory/Store/MemoryStoreError.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/Moment.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for the knowledge graph: entities and their name
/// lookup, entities seen during distillation, merges and duplicate
/// candidates, the links between cards and entities, dated edges, the
/// evidence walk, dossiers and entity embeddings.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write. Operations with
/// a body here are defaults for stores that leave them out.
class EntityGraphStore {
public:
    using CardPredicate = std::function<bool(const kit::Card&)>;

    virtual ~EntityGraphStore() = default;

    // ---- entities -----------------------------------------------------------

    /// Stores a new entity and its name lookup. Any thread; one write.
    virtual void insertEntity(const kit::Entity& entity) = 0;
    /// Replaces the stored entity (RecordNotFoundError when none), keeping its
    /// dossier and recording dropped aliases as rejected. Any thread; one write.
    virtual void updateEntity(const kit::Entity& entity) = 0;
    /// Stores an entity distillation saw in `sourceMoments`, new or merged into
    /// the stored one (which must still equal `expectedIdentity` when given).
    /// A vanished or changed source or entity: CancellationError, nothing
    /// stored. Any thread; one write; default: MemoryStoreError
    /// operationUnavailable, nothing stored.
    virtual void saveObservedEntity(const kit::Entity& entity, const std::vector<kit::Moment>& sourceMoments,
                                    bool inserting, const std::optional<kit::Entity>& expectedIdentity);
    /// `saveObservedEntity` with no expected identity.
    void saveObservedEntity(const kit::Entity& entity, const std::vector<kit::Moment>& sourceMoments, bool inserting) {
        saveObservedEntity(entity, sourceMoments, inserting, std::nullopt);
    }
    /// Folds `sourceId` into `targetId` (names, links, edges, sightings) and
    /// deletes the source; nothing when either is missing, the kinds differ or
    /// the target is deleted. Any thread; one write.
    virtual void mergeEntity(const std::string& sourceId, const std::string& targetId, std::int64_t at) = 0;

    // ---- entity reads and lookup --------------------------------------------

    /// The stored entity with the id, deleted or not, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::Entity> entity(const std::string& id) const = 0;
    /// The live entities (of `kind` when given), most salient first.
    /// Any thread; one snapshot.
    virtual std::vector<kit::Entity> entities(const std::optional<kit::EntityKind>& kind) const = 0;
    /// The one live entity with this normalised name or alias; nothing when
    /// none or several have it. Any thread; one snapshot.
    virtual std::optional<kit::Entity> entityMatching(const std::string& nameOrAlias) const = 0;
    /// `entityMatching` for each name in order, each entity once, in
    /// first-found order. Any thread; one snapshot; default: one
    /// `entityMatching` per name, checking for cancellation before each.
    virtual std::vector<kit::Entity> entitiesMatching(const std::vector<std::string>& namesOrAliases) const;
    /// Every live entity whose name, alias or person name form normalises as
    /// `nameOrAlias` does. Any thread; one snapshot.
    virtual std::vector<kit::Entity> entityCandidates(const std::string& nameOrAlias) const = 0;
    /// Pairs of live entities of one kind that look like one, with the reason,
    /// at most `limit`. Any thread; one snapshot.
    virtual std::vector<DuplicateEntityPair> duplicateEntityCandidates(int limit) const = 0;

    // ---- cards and entities -------------------------------------------------

    /// The current cards naming the entity, latest occurrence first, at most
    /// `limit`. Any thread; one snapshot.
    virtual std::vector<kit::Card> cardsForEntity(const std::string& entityId, int limit) const = 0;
    /// The entities the card names. Any thread; one snapshot.
    virtual std::vector<std::string> entityIds(const std::string& cardId) const = 0;

    // ---- edges --------------------------------------------------------------

    /// Stores the edge, or revives the one its superseded source card ended;
    /// true when a new row was stored. Any thread; one write.
    virtual bool insertEdge(const kit::Edge& edge) = 0;
    /// Ends the edge at `at` unless it has ended already. Any thread; one write.
    virtual void endEdge(const std::string& id, std::int64_t at) = 0;
    /// Edges (valid at `activeAt` when given), most confident first, at most
    /// `limit`. Any thread; one snapshot.
    virtual std::vector<kit::Edge> edges(const std::optional<std::int64_t>& activeAt, int limit) const = 0;
    /// Every edge from or to the entity (valid at `activeAt` when given), most
    /// confident first. Any thread; one snapshot.
    virtual std::vector<kit::Edge> edgesTouching(const std::string& entityId,
                                                 const std::optional<std::int64_t>& activeAt) const = 0;
    /// The first min(max(limit, 0), 64) of those. Any thread; one snapshot;
    /// default: `edgesTouching(entityId, activeAt)` cut to that many.
    virtual std::vector<kit::Edge> edgesTouching(const std::string& entityId,
                                                 const std::optional<std::int64_t>& activeAt, int limit) const;
    /// Cards reached from the entities within `maxHops` that `allows` admits,
    /// with their support. Any thread (`allows` too); one snapshot; default: an
    /// empty list.
    virtual std::vector<GraphEvidenceCandidate> graphEvidence(const std::vector<std::string>& startingAt,
                                                              std::int64_t at, int maxHops,
                                                              const CardPredicate& allows) const;

    // ---- dossiers -----------------------------------------------------------

    /// What the entity's dossier would be drawn from now, or nothing.
    /// Any thread; one snapshot; default: nothing.
    virtual std::optional<DossierSourceSnapshot> dossierSourceSnapshot(const std::string& entityID, int cardLimit,
                                                                       std::int64_t at) const;
    /// Stores the dossier when its sources are unchanged since the snapshot;
    /// true when stored. Any thread; one write; default: false.
    virtual bool commitDossier(const std::string& text, const std::optional<std::string>& metadata,
                               const DossierSourceSnapshot& sourceSnapshot, std::int64_t at);
    /// Puts off the next dossier attempt for the snapshot's entity.
    /// Any thread; one write; default: does nothing.
    virtual void deferDossierRetry(const DossierSourceSnapshot& sourceSnapshot, std::int64_t at);

    // ---- entity embeddings --------------------------------------------------

    /// Stores (or replaces) the entity's embedding as given.
    /// Any thread; one write.
    virtual void storeEntityEmbedding(const std::string& entityId, const std::vector<float>& embedding) = 0;
    /// Live entities by cosine similarity of their embedding, best first, at
    /// most `limit`. Any thread; one snapshot.
    virtual std::vector<EntityVectorHit> searchEntitiesByVector(const std::vector<float>& embedding,
                                                                int limit) const = 0;
};

} // namespace vesk::memory
