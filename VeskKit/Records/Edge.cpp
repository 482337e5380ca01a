#include "VeskKit/Records/Edge.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

void to_json(nlohmann::json& j, const Edge& edge) { json::encodeFields(j, edge); }
void to_json(nlohmann::ordered_json& j, const Edge& edge) { json::encodeFields(j, edge); }

void from_json(const nlohmann::json& j, Edge& edge) { json::decodeFields(j, edge); }

} // namespace vesk::kit
