#pragma once

#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <memory>
#include <optional>

namespace vesk::kit {

/// Times the successive preparation phases of one ask turn, one open span at
/// a time: each `advance` ends the running phase (`returned`, or `cancelled`
/// when the calling task has been cancelled) and begins the next for the
/// bound trace identifier, so the phases never overlap. Released, it ends
/// the running phase. With tracing off it holds no span and writes nothing.
///
/// Used by the task of its own turn only; no lock.
class DeveloperAskPreparationTimer {
public:
    explicit DeveloperAskPreparationTimer(
        DeveloperTaskTraceEnvironment environment = DeveloperTaskTraceEnvironment::shared());
    ~DeveloperAskPreparationTimer();
    DeveloperAskPreparationTimer(const DeveloperAskPreparationTimer&) = delete;
    DeveloperAskPreparationTimer& operator=(const DeveloperAskPreparationTimer&) = delete;

    /// Ends the running phase and, given an operation, begins the next.
    void advance(std::optional<DeveloperTaskSpanOperation> operation);
    /// Ends the running phase, if any.
    void finish();

    /// The running phase's span, or null.
    const std::shared_ptr<DeveloperTaskSpan>& span() const noexcept { return span_; }

private:
    DeveloperTaskTraceEnvironment environment_;
    std::shared_ptr<DeveloperTaskSpan> span_;
};

} // namespace vesk::kit
