#include "ContextConnector/Router/ConnectorVisibilityPolicy.h"

#include "Base/Identifiers/UUIDv7.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <set>
#include <string>

namespace vesk::connector {

using kit::CloudContentPolicy;
using kit::CloudContentProvenance;

std::optional<CloudContentPolicy> ConnectorVisibilityPolicy::current() const {
    std::optional<std::string> stored;
    try {
        stored = store_->setting(std::string(CloudContentPolicy::kSettingKey));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return CloudContentPolicy::decodeForOutbound(stored);
}

bool ConnectorVisibilityPolicy::allows(const kit::Card& card, const CloudContentPolicy& policy) const {
    if (const auto recorded = CloudContentProvenance::recorded(card.meta)) return policy.allows(*recorded);
    if (policy.isEmpty()) return true;
    // A distilled card without recorded provenance cannot show where it came
    // from; the user's own and the agent's cards keep their source hints.
    if (card.source != kit::CardSource::distiller) return policy.allows(card);
    return false;
}

std::vector<kit::Card> ConnectorVisibilityPolicy::filter(const std::vector<kit::Card>& cards,
                                                         const CloudContentPolicy& policy) const {
    std::vector<kit::Card> kept;
    for (const auto& card : cards) {
        if (allows(card, policy)) kept.push_back(card);
    }
    return kept;
}

bool ConnectorVisibilityPolicy::allows(const kit::Entity& entity, const CloudContentPolicy& policy) const {
    if (const auto recorded = CloudContentProvenance::recorded(entity.meta)) return policy.allows(*recorded);
    // The entity's metadata judged as a distilled card of its own.
    kit::Card synthetic;
    synthetic.id = UUIDv7::generate();
    synthetic.createdAt = 0;
    synthetic.occurredAt = 0;
    synthetic.type = kit::CardType::fact;
    synthetic.importance = 0.5;
    synthetic.pinned = false;
    synthetic.source = kit::CardSource::distiller;
    synthetic.meta = entity.meta;
    if (CloudContentProvenance::legacyHint(entity.meta)) return policy.allows(synthetic) && policy.isEmpty();
    return policy.isEmpty();
}

std::vector<kit::ProfileFact> ConnectorVisibilityPolicy::filter(const std::vector<kit::ProfileFact>& facts,
                                                                const CloudContentPolicy& policy) const {
    std::set<std::string> distinct;
    for (const auto& fact : facts) {
        if (fact.sourceCard) distinct.insert(*fact.sourceCard);
    }
    return filter(facts, std::vector<std::string>(distinct.begin(), distinct.end()), policy);
}

std::vector<kit::ProfileFact> ConnectorVisibilityPolicy::filter(const std::vector<kit::ProfileFact>& facts,
                                                                const std::vector<std::string>& sourceIds,
                                                                const CloudContentPolicy& policy) const {
    // Asked even for an empty list, so a broken store fails the same way
    // whatever the facts are.
    const std::vector<kit::Card> sources = store_->cards(sourceIds);
    std::set<std::string> allowed;
    for (const auto& card : sources) {
        if (allows(card, policy)) allowed.insert(card.id);
    }
    std::vector<kit::ProfileFact> kept;
    for (const auto& fact : facts) {
        const bool visible = fact.sourceCard ? allowed.contains(*fact.sourceCard)
                                             : policy.isEmpty() || fact.userEdited;
        if (visible) kept.push_back(fact);
    }
    return kept;
}

std::vector<kit::Card> ConnectorVisibilityPolicy::filter(const std::vector<kit::Card>& cards) const {
    const auto policy = current();
    return policy ? filter(cards, *policy) : std::vector<kit::Card>{};
}

bool ConnectorVisibilityPolicy::allows(const kit::Card& card) const {
    const auto policy = current();
    return policy && allows(card, *policy);
}

bool ConnectorVisibilityPolicy::allows(const kit::Entity& entity) const {
    const auto policy = current();
    return policy && allows(entity, *policy);
}

bool ConnectorVisibilityPolicy::allows(const kit::WorkSession&) const {
    const auto policy = current();
    return policy && policy->isEmpty();
}

bool ConnectorVisibilityPolicy::allows(const kit::Edge& edge) const {
    const auto policy = current();
    if (!policy) return false;
    if (policy->isEmpty()) return true;
    if (!edge.sourceCard) return false;
    std::optional<kit::Card> source;
    try {
        source = store_->card(*edge.sourceCard);
    } catch (const std::exception&) {
        return false;
    }
    return source && allows(*source, *policy);
}

std::vector<kit::ProfileFact> ConnectorVisibilityPolicy::filter(const std::vector<kit::ProfileFact>& facts) const {
    const auto policy = current();
    return policy ? filter(facts, *policy) : std::vector<kit::ProfileFact>{};
}

} // namespace vesk::connector
