#include "VeskKit/Records/ActionSessionRecord.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

void to_json(nlohmann::json& j, const ActionSessionRecord& record) { json::encodeFields(j, record); }
void to_json(nlohmann::ordered_json& j, const ActionSessionRecord& record) { json::encodeFields(j, record); }

void from_json(const nlohmann::json& j, ActionSessionRecord& record) { json::decodeFields(j, record); }

} // namespace vesk::kit
