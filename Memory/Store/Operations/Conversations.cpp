// The memory store's agent threads and messages. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::upsertThread(const kit::AgentThread&) {
    throw StoreOperationUnavailableError("upsertThread");
}

void SQLiteMemoryStore::appendMessage(const kit::AgentMessage&) {
    throw StoreOperationUnavailableError("appendMessage");
}

std::optional<kit::AgentThread> SQLiteMemoryStore::thread(const std::string&) {
    throw StoreOperationUnavailableError("thread");
}

std::optional<kit::AgentThread> SQLiteMemoryStore::latestOpenThread(std::int64_t, std::int64_t) {
    throw StoreOperationUnavailableError("latestOpenThread");
}

std::vector<kit::AgentMessage> SQLiteMemoryStore::messages(const std::string&) {
    throw StoreOperationUnavailableError("messages");
}

std::vector<kit::AgentMessage> SQLiteMemoryStore::messages(const std::string&, const std::set<std::string>&) {
    throw StoreOperationUnavailableError("messages");
}

std::vector<kit::AgentMessage> SQLiteMemoryStore::recentMessages(const std::string&, int) {
    throw StoreOperationUnavailableError("recentMessages");
}

void SQLiteMemoryStore::closeThread(const std::string&, std::int64_t) {
    throw StoreOperationUnavailableError("closeThread");
}

} // namespace vesk::memory
