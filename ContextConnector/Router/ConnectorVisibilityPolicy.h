#pragma once

#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/ProfileFact.h"
#include "VeskKit/Records/WorkSession.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::connector {

/// Which stored memory records an outside AI client may see through the
/// connector under the user's cloud-content policy. A recorded provenance
/// decides wherever there is one; a record whose origin cannot be
/// established is hidden whenever the policy blocks anything.
///
/// A value holding the store; every operation may run on any thread.
/// Operations without a policy argument read the stored policy first and
/// hide everything when it cannot be read or decoded.
class ConnectorVisibilityPolicy {
public:
    explicit ConnectorVisibilityPolicy(std::shared_ptr<const memory::MemoryStore> store) : store_(std::move(store)) {}

    /// The stored policy (no stored value: the empty policy), or nothing when
    /// the setting cannot be read or does not decode.
    std::optional<kit::CloudContentPolicy> current() const;

    bool allows(const kit::Card& card, const kit::CloudContentPolicy& policy) const;
    /// The cards `allows` admits, in input order.
    std::vector<kit::Card> filter(const std::vector<kit::Card>& cards, const kit::CloudContentPolicy& policy) const;
    bool allows(const kit::Entity& entity, const kit::CloudContentPolicy& policy) const;
    /// Facts whose source card the store returns and admits; facts without a
    /// source card only under the empty policy or when the user edited them.
    /// Input order. Fails with the store's error.
    std::vector<kit::ProfileFact> filter(const std::vector<kit::ProfileFact>& facts,
                                         const kit::CloudContentPolicy& policy) const;

    std::vector<kit::Card> filter(const std::vector<kit::Card>& cards) const;
    bool allows(const kit::Card& card) const;
    bool allows(const kit::Entity& entity) const;
    /// Work sessions carry no provenance: visible only under the empty policy.
    bool allows(const kit::WorkSession& session) const;
    /// Visible under the empty policy; otherwise only through a source card
    /// that the store returns and the card rule admits.
    bool allows(const kit::Edge& edge) const;
    /// Fails with the store's error; an empty list without a policy.
    std::vector<kit::ProfileFact> filter(const std::vector<kit::ProfileFact>& facts) const;

private:
    std::vector<kit::ProfileFact> filter(const std::vector<kit::ProfileFact>& facts,
                                         const std::vector<std::string>& sourceIds,
                                         const kit::CloudContentPolicy& policy) const;

    std::shared_ptr<const memory::MemoryStore> store_;
};

} // namespace vesk::connector
