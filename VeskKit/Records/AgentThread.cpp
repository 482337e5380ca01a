#include "VeskKit/Records/AgentThread.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

void to_json(nlohmann::json& j, const AgentThread& thread) { json::encodeFields(j, thread); }
void to_json(nlohmann::ordered_json& j, const AgentThread& thread) { json::encodeFields(j, thread); }

void from_json(const nlohmann::json& j, AgentThread& thread) { json::decodeFields(j, thread); }

} // namespace vesk::kit
