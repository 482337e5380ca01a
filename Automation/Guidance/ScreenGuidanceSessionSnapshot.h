#pragma once

// The published state of one screen guide, as far as the conversation notes
// read it; the guide's planner and model extend it when they land.

#include "Base/Time/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

enum class ScreenGuidanceSessionStatus {
    observing,      ///< "observing"
    planning,       ///< "planning"
    waitingForUser, ///< "waiting_for_user"
    verifying,      ///< "verifying"
    correcting,     ///< "correcting"
    completed,      ///< "completed"
    blocked,        ///< "blocked"
    stopped,        ///< "stopped"
    failed,         ///< "failed"
    handedOffToAsk, ///< "handed_off_to_ask": the guide hands the step to a chat answer
};

std::string_view toString(ScreenGuidanceSessionStatus status);
std::optional<ScreenGuidanceSessionStatus> screenGuidanceSessionStatusFromString(std::string_view raw);
/// True for completed, blocked, stopped, failed and handedOffToAsk.
bool isTerminal(ScreenGuidanceSessionStatus status);

struct ScreenGuidanceSessionSnapshot {
    std::string id;
    /// What the user asked to be guided through.
    std::string task;
    ScreenGuidanceSessionStatus status = ScreenGuidanceSessionStatus::observing;
    std::string statusText;
    Date updatedAt;

    bool operator==(const ScreenGuidanceSessionSnapshot&) const = default;
};

} // namespace vesk::automation
