#pragma once

#include "Base/Time/Date.h"

#include <string>

namespace vesk::memory {

/// The rule-based part of memory distillation. For now it holds the one
/// clock-time form that distillation and the day summaries print.
struct HeuristicDistiller {
    HeuristicDistiller() = delete;

    /// The time as 24-hour "HH:mm" in the system's time zone, as it was when
    /// this was first called (the process keeps one formatter). Any thread.
    static std::string hhmm(Date date);
};

} // namespace vesk::memory
