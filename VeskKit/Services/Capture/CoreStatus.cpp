#include "VeskKit/Services/Capture/CoreStatus.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<CaptureState, std::string_view> kCaptureStateRaw[] = {
    {CaptureState::capturing, "capturing"},
    {CaptureState::paused, "paused"},
    {CaptureState::privateMode, "private"},
    {CaptureState::degraded, "degraded"},
};
constexpr json::EnumTable<CaptureState> kCaptureStateTable{"CaptureState", kCaptureStateRaw};

} // namespace

std::string_view toString(CaptureState state) { return kCaptureStateTable.toString(state); }
std::optional<CaptureState> captureStateFromString(std::string_view raw) {
    return kCaptureStateTable.fromString(raw);
}

void to_json(nlohmann::json& j, CaptureState state) { j = json::encodeEnum(state, kCaptureStateTable); }
void from_json(const nlohmann::json& j, CaptureState& state) {
    state = json::decodeEnum(j, kCaptureStateTable);
}

void to_json(nlohmann::json& j, const CoreStatus& status) {
    j = nlohmann::json::object();
    j["state"] = json::encodeEnum(status.state, kCaptureStateTable);
    json::setOptional(j, "lastMomentAt", status.lastMomentAt);
    json::setOptional(j, "degradedReason", status.degradedReason);
}

void from_json(const nlohmann::json& j, CoreStatus& status) {
    json::expectObject(j);
    status.state = json::requireEnum(j, "state", kCaptureStateTable);
    status.lastMomentAt = json::optionalInt64(j, "lastMomentAt");
    status.degradedReason = json::optionalString(j, "degradedReason");
}

} // namespace vesk::kit
