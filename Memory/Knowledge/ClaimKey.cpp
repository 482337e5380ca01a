#include "Memory/Knowledge/ClaimKey.h"

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/MetadataObject.h"

namespace vesk::memory {

bool ClaimKey::isUnresolvedConflict(const std::optional<std::string>& meta) {
    auto object = parsedMetadataObject(meta);
    if (!object) return false;
    auto value = object->find(std::string(kUnresolvedConflictKey));
    return value != object->end() && value->is_boolean() && value->get<bool>();
}

std::string ClaimKey::displayBody(std::string_view body, const std::optional<std::string>& meta) {
    std::string out;
    if (isUnresolvedConflict(meta)) out = "[Unresolved observation; does not replace the saved user statement] ";
    out += body;
    return out;
}

} // namespace vesk::memory
