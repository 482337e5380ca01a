#include "VeskKit/Policies/Readiness/TracedReadinessTiming.h"

#include <utility>

namespace vesk::kit {

BoundedReadinessSchedule::Timing tracingReadinessWaits(const BoundedReadinessSchedule::Timing& timing,
                                                       std::optional<std::string> taskID,
                                                       DeveloperTaskTraceEnvironment environment) {
    BoundedReadinessSchedule::Timing traced;
    traced.now = timing.now;
    traced.sleep = [sleep = timing.sleep, taskID = std::move(taskID),
                    environment = std::move(environment)](std::chrono::nanoseconds duration) {
        const auto span = DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation::wait, taskID, std::nullopt,
                                                        environment);
        try {
            sleep(duration);
        } catch (...) {
            if (span) span->finish(DeveloperTaskSpanOutcome::cancelled);
            throw;
        }
        if (span) span->finish(DeveloperTaskSpanOutcome::returned);
    };
    return traced;
}

} // namespace vesk::kit
