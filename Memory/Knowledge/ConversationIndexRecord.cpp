#include "Memory/Knowledge/ConversationIndexRecord.h"

#include "Base/Json/FieldCoding.h"

namespace vesk::memory {

void to_json(nlohmann::json& j, const ConversationIndexRecord& record) { json::encodeFields(j, record); }
void from_json(const nlohmann::json& j, ConversationIndexRecord& record) { json::decodeFields(j, record); }

} // namespace vesk::memory
