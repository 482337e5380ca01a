#include "VeskKit/Services/Metering/UsageLane.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<UsageLane, std::string_view> kLaneRaw[] = {
    {UsageLane::ask, "ask"},
    {UsageLane::turnRouting, "turn-routing"},
    {UsageLane::evidenceSelection, "evidence-selection"},
    {UsageLane::sourceReview, "source-review"},
    {UsageLane::computerUse, "computer-use"},
    {UsageLane::visionGuidance, "vision-guidance"},
    {UsageLane::deepVoice, "deep-voice"},
    {UsageLane::realtimeVoice, "realtime-voice"},
    {UsageLane::distillation, "distillation"},
    {UsageLane::proposal, "proposal"},
    {UsageLane::dailySummary, "daily-summary"},
    {UsageLane::profileImport, "profile-import"},
    {UsageLane::knowledgeImport, "knowledge-import"},
    {UsageLane::benchmark, "benchmark"},
    {UsageLane::unknown, "unknown"},
};
constexpr json::EnumTable<UsageLane> kLaneTable{"Lane", kLaneRaw};

} // namespace

std::string_view toString(UsageLane lane) { return kLaneTable.toString(lane); }

std::optional<UsageLane> usageLaneFromString(std::string_view raw) { return kLaneTable.fromString(raw); }

void to_json(nlohmann::json& j, UsageLane lane) { j = json::encodeEnum(lane, kLaneTable); }

void from_json(const nlohmann::json& j, UsageLane& lane) { lane = json::decodeEnum(j, kLaneTable); }

} // namespace vesk::kit
