#include "VeskKit/Records/AuditLogEntry.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

void to_json(nlohmann::json& j, const AuditLogEntry& entry) { json::encodeFields(j, entry); }
void to_json(nlohmann::ordered_json& j, const AuditLogEntry& entry) { json::encodeFields(j, entry); }

void from_json(const nlohmann::json& j, AuditLogEntry& entry) { json::decodeFields(j, entry); }

} // namespace vesk::kit
