#pragma once

#include "VeskKit/Policies/Readiness/BoundedReadinessSchedule.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <optional>
#include <string>

namespace vesk::kit {

/// `timing` with every wait timed as a `wait` span of `taskID` (the bound
/// trace identifier when none is given): the span ends `returned` when the
/// wait returns and `cancelled` when it throws, and the error passes on
/// unchanged. `now` and the schedule's own delays are untouched.
BoundedReadinessSchedule::Timing tracingReadinessWaits(
    const BoundedReadinessSchedule::Timing& timing, std::optional<std::string> taskID = std::nullopt,
    DeveloperTaskTraceEnvironment environment = DeveloperTaskTraceEnvironment::shared());

} // namespace vesk::kit
