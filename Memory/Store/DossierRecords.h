#pragma once

#include "Memory/Knowledge/RelatedSubject.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// What a dossier was drawn from, taken in one read: the subject, its source
/// cards, relations and edges, the related entities, the card limit used, the
/// time of the snapshot and the cloud-content policy in force. The store
/// hands it out and takes it back when the dossier is committed or its retry
/// deferred, so the commit can tell whether the sources changed meanwhile.
struct DossierSourceSnapshot {
    kit::Entity entity;
    std::vector<kit::Card> cards;
    std::vector<RelatedSubject> relations;
    std::vector<kit::Edge> edges;
    std::vector<kit::Entity> relatedEntities;
    std::int64_t cardLimit = 0;
    std::int64_t capturedAt = 0;
    std::optional<std::string> contentPolicy;

    bool operator==(const DossierSourceSnapshot&) const = default;
};

/// One result of the graph evidence walk: a card reached from the starting
/// entities, the cards that support it and the entities on the way.
struct GraphEvidenceCandidate {
    kit::Card card;
    std::vector<kit::Card> supportingCards;
    std::vector<kit::Entity> entities;

    bool operator==(const GraphEvidenceCandidate&) const = default;
};

} // namespace vesk::memory
