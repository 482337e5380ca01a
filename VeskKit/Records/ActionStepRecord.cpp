#include "VeskKit/Records/ActionStepRecord.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

std::string ActionStepRecord::makeTextPreview(std::string_view text) {
    std::string flat(text);
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const std::size_t cut = text::characterOffset(flat, kTextPreviewLimit);
    if (cut == flat.size()) return flat;
    flat.resize(cut);
    flat += "\u2026";
    return flat;
}

void to_json(nlohmann::json& j, const ActionStepRecord& record) { json::encodeFields(j, record); }
void to_json(nlohmann::ordered_json& j, const ActionStepRecord& record) { json::encodeFields(j, record); }

void from_json(const nlohmann::json& j, ActionStepRecord& record) { json::decodeFields(j, record); }

} // namespace vesk::kit
