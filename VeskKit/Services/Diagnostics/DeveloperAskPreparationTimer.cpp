#include "VeskKit/Services/Diagnostics/DeveloperAskPreparationTimer.h"

#include "Base/Concurrency/Cancellation.h"

#include <utility>

namespace vesk::kit {

DeveloperAskPreparationTimer::DeveloperAskPreparationTimer(DeveloperTaskTraceEnvironment environment)
    : environment_(std::move(environment)) {}

DeveloperAskPreparationTimer::~DeveloperAskPreparationTimer() { finish(); }

void DeveloperAskPreparationTimer::finish() {
    if (span_) {
        span_->finish(isTaskCancelled() ? DeveloperTaskSpanOutcome::cancelled : DeveloperTaskSpanOutcome::returned);
    }
    span_.reset();
}

void DeveloperAskPreparationTimer::advance(std::optional<DeveloperTaskSpanOperation> operation) {
    finish();
    if (operation) span_ = DeveloperTaskTrace::beginSpan(*operation, std::nullopt, std::nullopt, environment_);
}

} // namespace vesk::kit
