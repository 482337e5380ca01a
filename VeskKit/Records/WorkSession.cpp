#include "VeskKit/Records/WorkSession.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

void to_json(nlohmann::json& j, const WorkSession& session) { json::encodeFields(j, session); }
void to_json(nlohmann::ordered_json& j, const WorkSession& session) { json::encodeFields(j, session); }

void from_json(const nlohmann::json& j, WorkSession& session) { json::decodeFields(j, session); }

} // namespace vesk::kit
