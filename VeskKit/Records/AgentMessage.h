#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// Who speaks in a message. Each raw value equals its case name.
enum class AgentRole {
    user,       ///< "user"
    assistant,  ///< "assistant"
    tool,       ///< "tool": the system rather than a person
};

std::string_view toString(AgentRole role);
std::optional<AgentRole> agentRoleFromString(std::string_view raw);

void to_json(nlohmann::json& j, AgentRole role);
void from_json(const nlohmann::json& j, AgentRole& role);

/// One message of a conversation thread. `ts` is Unix milliseconds.
///
/// `meta` is the text of one JSON object in which several parts of the system
/// keep entries under keys of their own; edit it only through
/// MessageMetadata, which keeps the others' entries and sorts the keys.
///
/// JSON: the field names are the keys, in declaration order; `meta` is left
/// out when absent and reads as absent when missing or null; a `role` outside
/// the raw values fails the whole record; unknown keys are ignored.
struct AgentMessage {
    /// As a rule a time-ordered identifier; writers may derive one (for
    /// example from an accepted request's identifier).
    std::string id;
    std::string threadId;
    std::int64_t ts = 0;
    AgentRole role = AgentRole::user;
    std::string content;
    std::optional<std::string> meta;

    bool operator==(const AgentMessage&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<AgentRole> kAgentRoleCoder{"AgentRole", toString, agentRoleFromString};

constexpr auto AgentMessage::fields() {
    return json::fieldList(
        json::field("id", &AgentMessage::id),
        json::field("threadId", &AgentMessage::threadId),
        json::field("ts", &AgentMessage::ts),
        json::field("role", &AgentMessage::role, kAgentRoleCoder),
        json::field("content", &AgentMessage::content),
        json::field("meta", &AgentMessage::meta));
}

void to_json(nlohmann::json& j, const AgentMessage& message);
void to_json(nlohmann::ordered_json& j, const AgentMessage& message);
void from_json(const nlohmann::json& j, AgentMessage& message);

} // namespace vesk::kit
