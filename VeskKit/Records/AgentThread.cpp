#include "VeskKit/Records/AgentThread.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

template <class J>
void encode(J& j, const AgentThread& t) {
    j = J::object();
    j["id"] = t.id;
    j["createdAt"] = t.createdAt;
    j["lastActiveAt"] = t.lastActiveAt;
    json::setOptional(j, "title", t.title);
    json::setOptional(j, "closedAt", t.closedAt);
}

} // namespace

void to_json(nlohmann::json& j, const AgentThread& thread) { encode(j, thread); }
void to_json(nlohmann::ordered_json& j, const AgentThread& thread) { encode(j, thread); }

void from_json(const nlohmann::json& j, AgentThread& thread) {
    json::expectObject(j);
    AgentThread t;
    t.id = json::requireString(j, "id");
    t.createdAt = json::requireInt64(j, "createdAt");
    t.lastActiveAt = json::requireInt64(j, "lastActiveAt");
    t.title = json::optionalString(j, "title");
    t.closedAt = json::optionalInt64(j, "closedAt");
    thread = std::move(t);
}

} // namespace vesk::kit
