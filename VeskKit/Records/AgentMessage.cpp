#include "VeskKit/Records/AgentMessage.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<AgentRole, std::string_view> kAgentRoleRaw[] = {
    {AgentRole::user, "user"},
    {AgentRole::assistant, "assistant"},
    {AgentRole::tool, "tool"},
};
constexpr json::EnumTable<AgentRole> kAgentRoleTable{"AgentRole", kAgentRoleRaw};

template <class J>
void encode(J& j, const AgentMessage& m) {
    j = J::object();
    j["id"] = m.id;
    j["threadId"] = m.threadId;
    j["ts"] = m.ts;
    j["role"] = std::string(toString(m.role));
    j["content"] = m.content;
    json::setOptional(j, "meta", m.meta);
}

} // namespace

std::string_view toString(AgentRole role) { return kAgentRoleTable.toString(role); }
std::optional<AgentRole> agentRoleFromString(std::string_view raw) { return kAgentRoleTable.fromString(raw); }

void to_json(nlohmann::json& j, AgentRole role) { j = json::encodeEnum(role, kAgentRoleTable); }
void from_json(const nlohmann::json& j, AgentRole& role) { role = json::decodeEnum(j, kAgentRoleTable); }

void to_json(nlohmann::json& j, const AgentMessage& message) { encode(j, message); }
void to_json(nlohmann::ordered_json& j, const AgentMessage& message) { encode(j, message); }

void from_json(const nlohmann::json& j, AgentMessage& message) {
    json::expectObject(j);
    AgentMessage m;
    m.id = json::requireString(j, "id");
    m.threadId = json::requireString(j, "threadId");
    m.ts = json::requireInt64(j, "ts");
    m.role = json::requireEnum(j, "role", kAgentRoleTable);
    m.content = json::requireString(j, "content");
    m.meta = json::optionalString(j, "meta");
    message = std::move(m);
}

} // namespace vesk::kit
