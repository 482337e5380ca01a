#pragma once

#include "Memory/Knowledge/ProfileRenderer.h"
#include "Memory/Store/MemoryStoreError.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/ProfileConfirmation.h"
#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for the user's profile: the facts (a fact that
/// stops holding is ended, not rewritten), their confirmation by new
/// evidence or by the user, and the profile rendered from the facts active
/// at a time.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write. Operations with
/// a body here are defaults for stores that leave them out.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    // ---- profile facts ------------------------------------------------------

    /// The facts active at `at` (not awaiting re-derivation, started, not
    /// ended), heaviest first. Any thread; one snapshot.
    virtual std::vector<kit::ProfileFact> activeProfileFacts(std::int64_t at) const = 0;
    /// Saves the fact whole. Inside a distillation run it must rest on a card
    /// current now, else CancellationError, nothing saved. Any thread; one write.
    virtual void upsertProfileFact(const kit::ProfileFact& fact) = 0;
    /// Counts `sourceCardId` as new, independent evidence of the fact, which
    /// must still be stored as given and active; true when counted.
    /// Any thread; one write; default: false.
    virtual bool confirmProfileFact(const kit::ProfileFact& fact, const std::string& sourceCardId, std::int64_t at);
    /// Ends an observed fact still stored as given and stores `replacement`,
    /// which must rest on a usable card; true when revised. Any thread; one
    /// write; default: false.
    virtual bool reviseObservedProfileFact(const kit::ProfileFact& fact, const kit::ProfileFact& replacement,
                                           std::int64_t at);
    /// Ends the facts `retiringIDs` at `at` and saves `fact` whole.
    /// Any thread; one write.
    virtual void applyProfileFact(const kit::ProfileFact& fact, const std::vector<std::string>& retiringIDs,
                                  std::int64_t at) = 0;
    /// Ends the fact at `at` (unless ended) and closes its open questions as
    /// "no longer". Any thread; one write.
    virtual void retireProfileFact(const std::string& id, std::int64_t at) = 0;
    /// The live cards the fact was drawn from. Any thread; one snapshot.
    virtual std::vector<kit::Card> evidenceCards(const std::string& profileFactId) const = 0;

    // ---- rendering ----------------------------------------------------------

    /// The text of the facts active at `at`, rendered by ProfileRenderer within
    /// `budgetTokens`. Any thread; one snapshot.
    virtual std::string renderProfile(std::int64_t at, int budgetTokens) const = 0;
    /// The facts active at `at`, ranked for `query` and the categories and
    /// rendered by ProfileRenderer within the budget. Any thread; one snapshot;
    /// default: MemoryStoreError operationUnavailable.
    virtual ProfileRenderer::Result renderProfile(std::int64_t at, int budgetTokens, const std::string& query,
                                                  const std::vector<kit::ProfileCategory>& prioritizedCategories) const;

    // ---- confirmations ------------------------------------------------------

    /// Stores the question unless the same one about the fact is open.
    /// Any thread; one write.
    virtual void recordProfileConfirmation(const kit::ProfileConfirmation& confirmation) = 0;
    /// As above, only while the fact is stored as `expectedFact` and active;
    /// true when stored. Any thread; one write; default: false, writing nothing.
    virtual bool recordProfileConfirmation(const kit::ProfileConfirmation& confirmation,
                                           const kit::ProfileFact& expectedFact);
    /// The oldest open question about a fact still active, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::ProfileConfirmation> pendingProfileConfirmation() const = 0;
    /// Applies the user's answer to an open question once (still true, no
    /// longer with its replacement, or dismissed). Any thread; one write.
    virtual void resolveProfileConfirmation(const std::string& id, kit::ProfileConfirmation::Resolution resolution,
                                            std::int64_t at) = 0;
};

} // namespace vesk::memory
