#pragma once

#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Entity.h"
#include "VeskKit/Records/KnowledgeImportRecord.h"
#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store's role for imported knowledge: records of imported
/// files, the cards, facts and entities each import wrote (booked in the same
/// write as the item itself), and undoing imports.
///
/// Every operation is a blocking call, safe from any thread alongside any
/// other. The second line of each comment is its thread rule: "one
/// snapshot" is a query that reads one committed state; "one write" applies
/// wholly or not at all, serialised with every other write.
class KnowledgeImportStore {
public:
    virtual ~KnowledgeImportStore() = default;

    /// The latest completed import of content with this hash, or nothing.
    /// Any thread; one snapshot.
    virtual std::optional<kit::KnowledgeImportRecord> completedKnowledgeImport(
        const std::string& contentHash) const = 0;
    /// Saves the import record whole. Any thread; one write.
    virtual void saveKnowledgeImport(const kit::KnowledgeImportRecord& record) = 0;
    /// The latest started imports, newest first, at most `limit`.
    /// Any thread; one snapshot.
    virtual std::vector<kit::KnowledgeImportRecord> recentKnowledgeImports(int limit) const = 0;
    /// Stores a new card of the import, linked to the entities.
    /// Any thread; one write.
    virtual void insertImportedCard(const kit::Card& card, const std::string& importId,
                                    const std::vector<std::string>& entityIds) = 0;
    /// Stores the import's `replacement` and supersedes `oldId` with it, so an
    /// undo can restore the old card. Any thread; one write.
    virtual void supersedeImportedCard(const std::string& oldId, const kit::Card& replacement,
                                       const std::string& importId, const std::vector<std::string>& entityIds) = 0;
    /// Stores a new profile fact of the import. Any thread; one write.
    virtual void insertImportedProfileFact(const kit::ProfileFact& fact, const std::string& importId) = 0;
    /// Ends `oldId` at `at` (when stored) and stores the import's
    /// `replacement`, so an undo can restore the old fact. Any thread; one write.
    virtual void replaceImportedProfileFact(const std::string& oldId, const kit::ProfileFact& replacement,
                                            const std::string& importId, std::int64_t at) = 0;
    /// Stores a new entity of the import with its name lookup.
    /// Any thread; one write.
    virtual void insertImportedEntity(const kit::Entity& entity, const std::string& importId) = 0;
    /// Removes what the imports added, restores what they replaced and marks
    /// them undone; counts of both. Any thread; one write.
    virtual KnowledgeImportUndoReport undoKnowledgeImports(const std::vector<std::string>& ids) = 0;
};

} // namespace vesk::memory
