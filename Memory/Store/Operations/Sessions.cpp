// The memory store's work sessions. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::upsertSession(const kit::WorkSession&) {
    throw StoreOperationUnavailableError("upsertSession");
}

std::optional<kit::WorkSession> SQLiteMemoryStore::session(const std::string&) {
    throw StoreOperationUnavailableError("session");
}

std::vector<kit::WorkSession> SQLiteMemoryStore::sessions(ClosedRange) {
    throw StoreOperationUnavailableError("sessions");
}

std::optional<kit::WorkSession> SQLiteMemoryStore::openSession() {
    throw StoreOperationUnavailableError("openSession");
}

std::vector<kit::Card> SQLiteMemoryStore::cardsForSession(const std::string&, int) {
    throw StoreOperationUnavailableError("cardsForSession");
}

std::vector<kit::Moment> SQLiteMemoryStore::momentsForSession(const std::string&, int) {
    throw StoreOperationUnavailableError("momentsForSession");
}

void SQLiteMemoryStore::deleteSession(const std::string&) {
    throw StoreOperationUnavailableError("deleteSession");
}

} // namespace vesk::memory
