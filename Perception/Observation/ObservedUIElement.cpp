#include "Perception/Observation/ObservedUIElement.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

namespace vesk::perception {

namespace {

json::Value encodeRange(const TextRange& range) { return json::Value::array({range.location, range.length}); }

TextRange decodeRange(const json::Value& value) {
    const json::Value& array = json::expectArray(value);
    if (array.size() != 2) {
        throw json::JsonError(json::JsonError::Case::typeMismatch, "Expected a range as [location, length].");
    }
    return TextRange{json::scopedIndex(0, [&] { return json::decodeInteger<std::int64_t>(array[0]); }),
                     json::scopedIndex(1, [&] { return json::decodeInteger<std::int64_t>(array[1]); })};
}

} // namespace

bool ComputerElementQuery::isValid() const {
    const std::string trimmedRole = text::trimmingWhitespaceAndNewlines(role.value_or(""));
    const std::string trimmedTitle = text::trimmingWhitespaceAndNewlines(titleContains.value_or(""));
    if (trimmedRole.empty() && trimmedTitle.empty()) return false;
    return text::characterCount(trimmedRole) <= kMaxRoleCharacters &&
           text::characterCount(trimmedTitle) <= kMaxTitleCharacters;
}

void to_json(nlohmann::json& j, const ObservedUIElement& value) {
    j = json::Value::object();
    j["id"] = value.id;
    j["role"] = value.role;
    json::setOptional(j, "label", value.label);
    json::setOptional(j, "value", value.value);
    j["frame"] = RectCoder{}.toJson(value.frame);
    j["isEnabled"] = value.isEnabled;
    j["isFocused"] = value.isFocused;
    j["isSelected"] = value.isSelected;
    if (!value.ancestorLabels.empty()) j["ancestorLabels"] = value.ancestorLabels;
    json::setOptional(j, "verticalScrollPosition", value.verticalScrollPosition);
    json::setOptional(j, "selectedTextRange", value.selectedTextRange, encodeRange);
    json::setOptional(j, "supportsTextSelection", value.supportsTextSelection);
    json::setOptional(j, "linkURL", value.linkURL);
}

void from_json(const nlohmann::json& j, ObservedUIElement& value) {
    json::expectObject(j);
    ObservedUIElement read;
    read.id = json::requireString(j, "id");
    read.role = json::requireString(j, "role");
    read.label = json::optionalString(j, "label");
    read.value = json::optionalString(j, "value");
    read.frame = json::requireWith(j, "frame", [](const json::Value& v) { return RectCoder{}.fromJson(v); });
    read.isEnabled = json::optionalBool(j, "isEnabled").value_or(true);
    read.isFocused = json::optionalBool(j, "isFocused").value_or(false);
    read.isSelected = json::optionalBool(j, "isSelected").value_or(false);
    read.ancestorLabels = json::optionalList<std::string>(j, "ancestorLabels").value_or(std::vector<std::string>{});
    read.verticalScrollPosition = json::optionalDouble(j, "verticalScrollPosition");
    read.selectedTextRange = json::optionalWith(j, "selectedTextRange", decodeRange);
    read.supportsTextSelection = json::optionalBool(j, "supportsTextSelection");
    read.linkURL = json::optionalString(j, "linkURL");
    value = std::move(read);
}

void to_json(nlohmann::json& j, const VisualTextTarget& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, VisualTextTarget& value) { json::decodeFields(j, value); }
void to_json(nlohmann::json& j, const VisualRegionTarget& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, VisualRegionTarget& value) { json::decodeFields(j, value); }

} // namespace vesk::perception
