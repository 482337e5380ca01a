#include "AgentRuntime/Context/ContextAssembler.h"

#include "AgentRuntime/Context/EvidenceExcerpt.h"
#include "Base/Text/TokenEstimator.h"
#include "Memory/Knowledge/DossierSynthesis.h"
#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include <ctime>
#include <set>

namespace vesk::agent {

namespace {

std::optional<kit::CloudContentPolicy> readPolicy(const memory::MemoryStore& store) {
    return kit::CloudContentPolicy::decodeForOutbound(store.setting(std::string(kit::CloudContentPolicy::kSettingKey)));
}

/// "YYYY-MM-DDTHH:MM:SSZ" of Unix milliseconds.
std::string utcTimestamp(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

/// Appends `piece` when the whole text stays within `budget` estimated tokens.
bool appendWithin(std::string& text, const std::string& piece, std::int64_t budget) {
    if (TokenEstimator::estimate(text + piece) > budget) return false;
    text += piece;
    return true;
}

} // namespace

CurrentEvidenceSelection ContextAssembler::currentEvidence(const std::vector<retrieval::RetrievedCard>& cards,
                                                           const memory::MemoryStore& store, bool historical) {
    CurrentEvidenceSelection selection;
    if (cards.empty()) return selection;
    const auto policy = readPolicy(store);
    for (const auto& retrieved : cards) {
        const auto stored = store.card(retrieved.id());
        const bool current = stored && !stored->deletedAt && (historical || !stored->supersededBy) &&
                             memory::DossierSynthesis::revision(*stored) ==
                                 memory::DossierSynthesis::revision(retrieved.card);
        if (!current) {
            selection.invalidatedIDs.push_back(retrieved.id());
        } else if (!policy || !policy->allows(*stored)) {
            selection.policyRejectedIDs.push_back(retrieved.id());
        } else {
            selection.cards.push_back(retrieved);
        }
    }
    return selection;
}

PackedEvidence ContextAssembler::packEvidence(const std::vector<retrieval::RetrievedCard>& cards,
                                              const retrieval::TurnPlan& plan, std::int64_t budget) {
    static constexpr std::string_view kOpen = "<memory_evidence>\n";
    static constexpr std::string_view kClose = "</memory_evidence>";
    PackedEvidence packed;
    if (!plan.allowsPersonalContext || cards.empty()) return packed;
    std::string body;
    const std::int64_t frame = TokenEstimator::estimate(std::string(kOpen) + std::string(kClose));
    for (const auto& retrieved : cards) {
        const auto& card = retrieved.card;
        std::string head = "<memory_card id=\"" + EvidenceExcerpt::escaped(card.id) + "\" type=\"" +
                           std::string(toString(card.type)) + "\" occurred_at=\"" + utcTimestamp(card.occurredAt) +
                           "\"";
        if (card.supersededBy) head += " superseded=\"true\"";
        head += ">\n" + EvidenceExcerpt::escaped(card.title) + "\n";
        const std::string tail = "\n</memory_card>\n";
        const std::int64_t room = budget - frame - TokenEstimator::estimate(body + head + tail);
        if (room < 1) continue;
        const auto excerpt = EvidenceExcerpt::xml(card.body, room);
        if (!excerpt) continue;
        if (!appendWithin(body, head + *excerpt + tail, budget - frame)) continue;
        packed.trace.selectedCardIds.push_back(card.id);
    }
    if (packed.trace.selectedCardIds.empty()) return packed;
    packed.block = std::string(kOpen) + body + std::string(kClose);
    return packed;
}

ConversationEvidence ContextAssembler::searchConversation(const std::string& query, const memory::MemoryStore& store,
                                                          const std::optional<std::string>& excludingThreadID,
                                                          const std::optional<memory::ClosedRange>& range,
                                                          std::int64_t budget) {
    static constexpr std::string_view kOpen = "<conversation_evidence>\n";
    static constexpr std::string_view kClose = "</conversation_evidence>";
    ConversationEvidence evidence;
    const auto hits = store.searchConversations(query, excludingThreadID, range, kConversationThreadLimit);
    const auto policy = hits.empty() ? std::nullopt : readPolicy(store);
    const std::int64_t frame = TokenEstimator::estimate(std::string(kOpen) + std::string(kClose));
    bool withheld = false;
    std::string body;
    for (const auto& hit : hits) {
        const auto provenance = kit::CloudContentProvenance::recorded(hit.index.meta)
                                    .value_or(kit::CloudContentProvenance({}, {}, false));
        if (!policy || !policy->allows(provenance)) {
            withheld = true;
            continue;
        }
        std::string thread = "<conversation thread=\"" + EvidenceExcerpt::escaped(hit.thread.id) + "\"";
        if (hit.thread.title) thread += " title=\"" + EvidenceExcerpt::escaped(*hit.thread.title) + "\"";
        thread += ">\n";
        std::vector<kit::AgentMessage> quoted;
        for (const auto& message : hit.messages) {
            const std::string head = "<message role=\"" + std::string(toString(message.role)) + "\" at=\"" +
                                     utcTimestamp(message.ts) + "\"" +
                                     (hit.matchedMessageIDs.contains(message.id) ? " matched=\"true\"" : "") + ">";
            const std::string tail = "</message>\n";
            const std::int64_t room =
                budget - frame - TokenEstimator::estimate(body + thread + head + tail + "</conversation>\n");
            if (room < 1) continue;
            const auto excerpt = EvidenceExcerpt::xml(message.content, room);
            if (!excerpt) continue;
            std::string candidate = thread + head + *excerpt + tail;
            if (TokenEstimator::estimate(body + candidate + "</conversation>\n") > budget - frame) continue;
            thread = std::move(candidate);
            quoted.push_back(message);
        }
        if (quoted.empty()) continue;
        body += thread + "</conversation>\n";
        evidence.threadIDs.push_back(hit.thread.id);
        evidence.messages.insert(evidence.messages.end(), quoted.begin(), quoted.end());
        evidence.provenance = evidence.provenance.merging(provenance);
    }
    evidence.status = searchedMemoryStatus(!evidence.threadIDs.empty(), withheld, false);
    if (!evidence.threadIDs.empty()) evidence.block = std::string(kOpen) + body + std::string(kClose);
    return evidence;
}

} // namespace vesk::agent
