#pragma once

#include "AgentRuntime/Context/MemorySearchStatus.h"
#include "Memory/Store/MemoryStore.h"
#include "Retrieval/Hybrid/RetrievalRecords.h"
#include "Retrieval/Query/TurnPlan.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::agent {

/// The retrieved cards that may still be used as evidence.
struct CurrentEvidenceSelection {
    /// Still current and allowed for the cloud, in retrieval order.
    std::vector<retrieval::RetrievedCard> cards;
    /// Cards deleted, superseded or changed since retrieval.
    std::vector<std::string> invalidatedIDs;
    /// Cards the cloud-content policy holds back.
    std::vector<std::string> policyRejectedIDs;

    bool operator==(const CurrentEvidenceSelection&) const = default;
};

/// What packing selected.
struct ContextPackTrace {
    std::vector<std::string> selectedCardIds;

    bool operator==(const ContextPackTrace&) const = default;
};

/// An evidence block and the trace of what went into it.
struct PackedEvidence {
    std::string block;
    ContextPackTrace trace;

    bool operator==(const PackedEvidence&) const = default;
};

/// Earlier exchanges found for a query.
struct ConversationEvidence {
    MemorySearchStatus status = MemorySearchStatus::notSearched;
    /// The evidence text; empty when nothing was quoted.
    std::string block;
    std::vector<std::string> threadIDs;
    /// The messages quoted, thread by thread, oldest first within a thread.
    std::vector<kit::AgentMessage> messages;
    kit::CloudContentProvenance provenance{{}, {}, true};

    bool operator==(const ConversationEvidence&) const = default;
};

/// Turns stored memory into evidence blocks for the model.
struct ContextAssembler {
    ContextAssembler() = delete;

    /// Most threads one conversation search quotes.
    static constexpr int kConversationThreadLimit = 4;

    /// Re-reads each card: one that is gone, deleted, changed in content or
    /// (unless `historical`) superseded is invalidated; of the rest, those the
    /// store's cloud-content policy does not allow are rejected (all of them
    /// when the policy cannot be read). Store errors are thrown.
    static CurrentEvidenceSelection currentEvidence(const std::vector<retrieval::RetrievedCard>& cards,
                                                    const memory::MemoryStore& store, bool historical);

    /// The cards in order as `<memory_evidence>` with one `<memory_card>`
    /// each, bodies excerpted, within `budget` estimated tokens; a card that
    /// does not fit is left out and packing goes on with the next.
    static PackedEvidence packEvidence(const std::vector<retrieval::RetrievedCard>& cards,
                                       const retrieval::TurnPlan& plan, std::int64_t budget);

    /// Earlier threads matching `query` (messages within `range` when given),
    /// those allowed by the cloud-content policy quoted as
    /// `<conversation_evidence>` within `budget` estimated tokens. The status
    /// is `partial` when something was quoted, `withheld` when the policy
    /// held every match back, else `noMatch`. Store errors are thrown.
    static ConversationEvidence searchConversation(const std::string& query, const memory::MemoryStore& store,
                                                   const std::optional<std::string>& excludingThreadID,
                                                   const std::optional<memory::ClosedRange>& range,
                                                   std::int64_t budget);
};

} // namespace vesk::agent
