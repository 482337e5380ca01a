#pragma once

#include "Base/Concurrency/TaskLocal.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk::automation {

/// The fence every effect consults before input is delivered. Whoever runs
/// an approved request (the action broker) binds the two task-local
/// predicates for the duration of the run; the actuator only calls them.
/// Both signal refusal only by throwing CancellationError.
struct MacActuationFence {
    MacActuationFence() = delete;

    /// Whether the running work still owns the GUI input. Called
    /// synchronously before every event: must be cheap. Unbound: empty.
    static const TaskLocal<std::function<bool()>>& ownsInput();
    /// Whether, just before an effect, the approved action may still
    /// proceed. May block briefly. Unbound: empty.
    static const TaskLocal<std::function<bool()>>& validateBeforeEffect();

    /// Throws CancellationError when the task is cancelled or `ownsInput` is
    /// bound and answers false. An unbound `ownsInput` passes.
    static void check();
    /// `check()`; then `validateBeforeEffect` when bound (false throws); then
    /// `check()` again.
    static void revalidate();
};

/// The stricter check for code that acts outside `perform` (draft insertion,
/// opening a reply field): it refuses any effect outside a fenced scope.
struct MacActuationPermit {
    MacActuationPermit() = delete;

    /// Throws CancellationError unless both fence values are bound; then
    /// `MacActuationFence::check()`.
    static void check();
    /// `check()`, then `MacActuationFence::revalidate()`.
    static void revalidate();
};

/// The process an effect must be delivered to while a request is performed
/// (its `localTargetProcessIdentifier`), so that every handler's running-app
/// lookup resolves the process the caller pinned. Absent by default.
const TaskLocal<std::optional<std::int32_t>>& nativeActuationTargetProcess();

} // namespace vesk::automation
