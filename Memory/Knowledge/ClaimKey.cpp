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

std::string ClaimKey::displayBody(const std::string& body, const std::optional<std::string>& meta) {
    return isUnresolvedConflict(meta) ? std::string(kUnresolvedObservationPrefix) + body : body;
}

} // namespace vesk::memory
