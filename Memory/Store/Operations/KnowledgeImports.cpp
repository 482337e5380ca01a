// The memory store's knowledge import bookkeeping. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<kit::KnowledgeImportRecord> SQLiteMemoryStore::completedKnowledgeImport(const std::string&) {
    throw StoreOperationUnavailableError("completedKnowledgeImport");
}

void SQLiteMemoryStore::saveKnowledgeImport(const kit::KnowledgeImportRecord&) {
    throw StoreOperationUnavailableError("saveKnowledgeImport");
}

std::vector<kit::KnowledgeImportRecord> SQLiteMemoryStore::recentKnowledgeImports(int) {
    throw StoreOperationUnavailableError("recentKnowledgeImports");
}

void SQLiteMemoryStore::insertImportedCard(const kit::Card&, const std::string&, const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("insertImportedCard");
}

void SQLiteMemoryStore::supersedeImportedCard(const std::string&, const kit::Card&, const std::string&, const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("supersedeImportedCard");
}

void SQLiteMemoryStore::insertImportedProfileFact(const kit::ProfileFact&, const std::string&) {
    throw StoreOperationUnavailableError("insertImportedProfileFact");
}

void SQLiteMemoryStore::replaceImportedProfileFact(const std::string&, const kit::ProfileFact&, const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("replaceImportedProfileFact");
}

void SQLiteMemoryStore::insertImportedEntity(const kit::Entity&, const std::string&) {
    throw StoreOperationUnavailableError("insertImportedEntity");
}

KnowledgeImportUndoReport SQLiteMemoryStore::undoKnowledgeImports(const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("undoKnowledgeImports");
}

} // namespace vesk::memory
