#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AgentThread.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::memory {

/// The recall-index row of one conversation thread (table
/// "conversation_index", keyed by `threadId`): a short plain-text summary, its
/// keywords and the cloud-content provenance of what the conversation holds.
///
/// JSON: the field names are the keys; "meta" may be missing (absent), the
/// other four are required.
struct ConversationIndexRecord {
    std::string threadId;
    /// At most 3,600 characters.
    std::string summary;
    /// Keyword tokens separated by single spaces, at most 96.
    std::string keywords;
    /// When the row was last derived, Unix milliseconds.
    std::int64_t updatedAt = 0;
    /// A metadata JSON object holding the conversation's provenance.
    std::optional<std::string> meta;

    bool operator==(const ConversationIndexRecord&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

constexpr auto ConversationIndexRecord::fields() {
    return json::fieldList(
        json::field("threadId", &ConversationIndexRecord::threadId),
        json::field("summary", &ConversationIndexRecord::summary),
        json::field("keywords", &ConversationIndexRecord::keywords),
        json::field("updatedAt", &ConversationIndexRecord::updatedAt),
        json::field("meta", &ConversationIndexRecord::meta));
}

void to_json(nlohmann::json& j, const ConversationIndexRecord& record);
void from_json(const nlohmann::json& j, ConversationIndexRecord& record);

/// One result of the conversation search: the thread, its recall-index row,
/// an excerpt of at most 6 of its messages (no tool messages) around its best
/// match, the excerpt's messages that matched, and the score.
struct ConversationSearchHit {
    kit::AgentThread thread;
    ConversationIndexRecord index;
    std::vector<kit::AgentMessage> messages;
    std::set<std::string> matchedMessageIDs;
    double rank = 0;

    bool operator==(const ConversationSearchHit&) const = default;
};

} // namespace vesk::memory
