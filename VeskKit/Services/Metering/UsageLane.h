#pragma once

#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string_view>

namespace vesk::kit {

/// The part of the system a model call is booked to (`UsageLedger::Lane`).
/// Every model request names one; its raw value is also what the hosted relay
/// receives as the request's lane, the identity and the JSON form.
enum class UsageLane {
    ask,               ///< "ask"
    turnRouting,       ///< "turn-routing"
    evidenceSelection, ///< "evidence-selection"
    sourceReview,      ///< "source-review"
    computerUse,       ///< "computer-use"
    visionGuidance,    ///< "vision-guidance"
    deepVoice,         ///< "deep-voice"
    realtimeVoice,     ///< "realtime-voice"
    distillation,      ///< "distillation"
    proposal,          ///< "proposal"
    dailySummary,      ///< "daily-summary"
    profileImport,     ///< "profile-import"
    knowledgeImport,   ///< "knowledge-import"
    benchmark,         ///< "benchmark"
    unknown,           ///< "unknown"; also where totals restored at start are booked
};

/// Every lane, in declaration order.
inline constexpr std::array kAllUsageLanes{
    UsageLane::ask,           UsageLane::turnRouting,  UsageLane::evidenceSelection, UsageLane::sourceReview,
    UsageLane::computerUse,   UsageLane::visionGuidance, UsageLane::deepVoice,       UsageLane::realtimeVoice,
    UsageLane::distillation,  UsageLane::proposal,     UsageLane::dailySummary,      UsageLane::profileImport,
    UsageLane::knowledgeImport, UsageLane::benchmark,  UsageLane::unknown,
};

std::string_view toString(UsageLane lane);
/// The lane whose raw value is exactly `raw`; nothing otherwise.
std::optional<UsageLane> usageLaneFromString(std::string_view raw);

void to_json(nlohmann::json& j, UsageLane lane);
void from_json(const nlohmann::json& j, UsageLane& lane);

} // namespace vesk::kit
