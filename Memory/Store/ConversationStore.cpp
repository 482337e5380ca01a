// Default bodies of the conversation role, for stores that leave these
// operations out.

#include "Memory/Store/ConversationStore.h"

namespace vesk::memory {

using namespace kit;

std::optional<SettledConversationMessage> ConversationStore::settleConversationRequest(
    const std::string&, const AgentMessage&, const std::optional<AgentMessage>&) {
    throw ConversationRequestSettlementError(ConversationRequestSettlementError::Case::unsupportedStore);
}

std::vector<AgentMessage> ConversationStore::messages(const std::string& threadId,
                                                      const std::set<std::string>& ids) const {
    if (ids.empty()) return {};
    std::vector<AgentMessage> out;
    for (auto& message : messages(threadId)) {
        if (ids.contains(message.id)) out.push_back(std::move(message));
    }
    return out;
}

} // namespace vesk::memory
