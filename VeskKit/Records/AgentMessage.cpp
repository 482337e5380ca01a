#include "VeskKit/Records/AgentMessage.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<AgentRole, std::string_view> kAgentRoleRaw[] = {
    {AgentRole::user, "user"},
    {AgentRole::assistant, "assistant"},
    {AgentRole::tool, "tool"},
};
constexpr json::EnumTable<AgentRole> kAgentRoleTable{kAgentRoleCoder.typeName, kAgentRoleRaw};

} // namespace

std::string_view toString(AgentRole role) { return kAgentRoleTable.toString(role); }
std::optional<AgentRole> agentRoleFromString(std::string_view raw) { return kAgentRoleTable.fromString(raw); }

void to_json(nlohmann::json& j, AgentRole role) { j = json::encodeEnum(role, kAgentRoleTable); }
void from_json(const nlohmann::json& j, AgentRole& role) { role = json::decodeEnum(j, kAgentRoleTable); }

void to_json(nlohmann::json& j, const AgentMessage& message) { json::encodeFields(j, message); }
void to_json(nlohmann::ordered_json& j, const AgentMessage& message) { json::encodeFields(j, message); }

void from_json(const nlohmann::json& j, AgentMessage& message) { json::decodeFields(j, message); }

} // namespace vesk::kit
