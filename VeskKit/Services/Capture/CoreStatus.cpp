#include "VeskKit/Services/Capture/CoreStatus.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<CaptureState, std::string_view> kCaptureStateRaw[] = {
    {CaptureState::capturing, "capturing"},
    {CaptureState::paused, "paused"},
    {CaptureState::privateMode, "private"},
    {CaptureState::degraded, "degraded"},
};
constexpr json::EnumTable<CaptureState> kCaptureStateTable{kCaptureStateCoder.typeName, kCaptureStateRaw};

} // namespace

std::string_view toString(CaptureState state) { return kCaptureStateTable.toString(state); }
std::optional<CaptureState> captureStateFromString(std::string_view raw) {
    return kCaptureStateTable.fromString(raw);
}

void to_json(nlohmann::json& j, CaptureState state) { j = json::encodeEnum(state, kCaptureStateTable); }
void from_json(const nlohmann::json& j, CaptureState& state) {
    state = json::decodeEnum(j, kCaptureStateTable);
}

void to_json(nlohmann::json& j, const CoreStatus& status) { json::encodeFields(j, status); }

void from_json(const nlohmann::json& j, CoreStatus& status) { json::decodeFields(j, status); }

} // namespace vesk::kit
