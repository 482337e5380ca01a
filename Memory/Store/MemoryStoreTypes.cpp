#include "Memory/Store/MemoryStoreTypes.h"

#include <utility>

namespace vesk::memory {

namespace {

using SettlementCase = ConversationRequestSettlementErrorCase;

constexpr std::pair<SettlementCase, std::string_view> kSettlementErrorRaw[] = {
    {SettlementCase::unsupportedStore, "unsupportedStore"},
    {SettlementCase::invalidMessages, "invalidMessages"},
};

std::string settlementMessage(SettlementCase errorCase) {
    return errorCase == SettlementCase::unsupportedStore
               ? "The memory store does not support conversation settlement."
               : "The conversation messages cannot be settled.";
}

} // namespace

std::string_view toString(ConversationRequestSettlementErrorCase errorCase) {
    return rawCode(kSettlementErrorRaw, errorCase);
}

ConversationRequestSettlementError::ConversationRequestSettlementError(Case errorCase)
    : CaseError(errorCase, settlementMessage(errorCase)) {}

} // namespace vesk::memory
