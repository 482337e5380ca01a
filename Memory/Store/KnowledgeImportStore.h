#pragma once

#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Records/KnowledgeImportRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// The memory store plus the bookkeeping of imported knowledge: records of
/// imported files, the cards, facts and entities they added, and undoing
/// them.
class KnowledgeImportStore : public MemoryStore {
public:
    virtual std::optional<kit::KnowledgeImportRecord> completedKnowledgeImport(const std::string& contentHash) = 0;
    virtual void saveKnowledgeImport(const kit::KnowledgeImportRecord& record) = 0;
    virtual std::vector<kit::KnowledgeImportRecord> recentKnowledgeImports(int limit) = 0;
    virtual void insertImportedCard(const kit::Card& card, const std::string& importId,
                                    const std::vector<std::string>& entityIds) = 0;
    virtual void supersedeImportedCard(const std::string& oldId, const kit::Card& replacement,
                                       const std::string& importId, const std::vector<std::string>& entityIds) = 0;
    virtual void insertImportedProfileFact(const kit::ProfileFact& fact, const std::string& importId) = 0;
    virtual void replaceImportedProfileFact(const std::string& oldId, const kit::ProfileFact& replacement,
                                            const std::string& importId, std::int64_t at) = 0;
    virtual void insertImportedEntity(const kit::Entity& entity, const std::string& importId) = 0;
    virtual KnowledgeImportUndoReport undoKnowledgeImports(const std::vector<std::string>& ids) = 0;
};

} // namespace vesk::memory
