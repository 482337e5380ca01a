// The memory store's card reads and usage. Each operation here still reports
// that it is unavailable; its implementation replaces the body.

#include "Memory/Store/SQLiteMemoryStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<kit::Card> SQLiteMemoryStore::card(const std::string&) {
    throw StoreOperationUnavailableError("card");
}

std::vector<kit::Card> SQLiteMemoryStore::cards(const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("cards");
}

std::vector<kit::Card> SQLiteMemoryStore::currentCards(const std::vector<std::string>&) {
    throw StoreOperationUnavailableError("currentCards");
}

std::vector<kit::Card> SQLiteMemoryStore::cardsForEntity(const std::string&, int) {
    throw StoreOperationUnavailableError("cardsForEntity");
}

std::vector<kit::Card> SQLiteMemoryStore::cardsInRange(ClosedRange, const std::optional<std::vector<kit::CardType>>&, int) {
    throw StoreOperationUnavailableError("cardsInRange");
}

std::vector<kit::Card> SQLiteMemoryStore::latestSavedCards(int, const std::vector<kit::CardType>&) {
    throw StoreOperationUnavailableError("latestSavedCards");
}

std::int64_t SQLiteMemoryStore::countCardsInRange(ClosedRange, const std::vector<kit::CardType>&) {
    throw StoreOperationUnavailableError("countCardsInRange");
}

std::vector<std::string> SQLiteMemoryStore::momentIds(const std::string&) {
    throw StoreOperationUnavailableError("momentIds");
}

std::vector<std::string> SQLiteMemoryStore::entityIds(const std::string&) {
    throw StoreOperationUnavailableError("entityIds");
}

void SQLiteMemoryStore::recordMemoryUsage(const std::vector<std::string>&, const std::vector<std::string>&, std::int64_t) {
    throw StoreOperationUnavailableError("recordMemoryUsage");
}

} // namespace vesk::memory
