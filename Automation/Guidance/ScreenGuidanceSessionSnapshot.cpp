#include "Automation/Guidance/ScreenGuidanceSessionSnapshot.h"

#include <utility>

namespace vesk::automation {

namespace {

constexpr std::pair<ScreenGuidanceSessionStatus, std::string_view> kStatusRaw[] = {
    {ScreenGuidanceSessionStatus::observing, "observing"},
    {ScreenGuidanceSessionStatus::planning, "planning"},
    {ScreenGuidanceSessionStatus::waitingForUser, "waiting_for_user"},
    {ScreenGuidanceSessionStatus::verifying, "verifying"},
    {ScreenGuidanceSessionStatus::correcting, "correcting"},
    {ScreenGuidanceSessionStatus::completed, "completed"},
    {ScreenGuidanceSessionStatus::blocked, "blocked"},
    {ScreenGuidanceSessionStatus::stopped, "stopped"},
    {ScreenGuidanceSessionStatus::failed, "failed"},
    {ScreenGuidanceSessionStatus::handedOffToAsk, "handed_off_to_ask"},
};

} // namespace

std::string_view toString(ScreenGuidanceSessionStatus status) {
    for (const auto& [value, raw] : kStatusRaw) {
        if (value == status) return raw;
    }
    return {};
}

std::optional<ScreenGuidanceSessionStatus> screenGuidanceSessionStatusFromString(std::string_view raw) {
    for (const auto& [value, text] : kStatusRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

bool isTerminal(ScreenGuidanceSessionStatus status) {
    using S = ScreenGuidanceSessionStatus;
    return status == S::completed || status == S::blocked || status == S::stopped || status == S::failed ||
           status == S::handedOffToAsk;
}

} // namespace vesk::automation
