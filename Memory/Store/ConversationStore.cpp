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

std::vector<ConversationSearchHit> ConversationStore::searchConversations(
    const std::string& query, const std::optional<std::string>& excludingThreadId,
    const std::optional<ClosedRange>& range, int limit) const {
    auto hits = searchConversations(query, excludingThreadId, limit);
    if (!range) return hits;
    std::vector<ConversationSearchHit> kept;
    for (auto& hit : hits) {
        std::set<std::string> inRange;
        for (const auto& message : hit.messages) {
            if (hit.matchedMessageIDs.contains(message.id) && range->contains(message.ts)) inRange.insert(message.id);
        }
        if (inRange.empty()) continue;
        hit.matchedMessageIDs = std::move(inRange);
        kept.push_back(std::move(hit));
    }
    return kept;
}

} // namespace vesk::memory
