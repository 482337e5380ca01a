#pragma once

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskEvent.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpanOperation.h"
#include "VeskKit/Services/Metering/UsageLane.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

class DeveloperDiagnostics;
class DeveloperTaskTimeline;

/// Where spans write and whether they exist at all. `shared()` asks the
/// shared task timeline's predicate, offers timing lines to
/// `DeveloperTaskTimeline::shared()` and falls back to
/// `DeveloperDiagnostics::shared()`, on the system clock; tests pass their
/// own. Without a timeline every line goes to the developer trace.
struct DeveloperTaskTraceEnvironment {
    /// The timeline's predicate: no span exists while it answers false.
    std::function<bool()> enabled;
    std::shared_ptr<DeveloperDiagnostics> diagnostics;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<DeveloperTaskTimeline> timeline = nullptr;

    static const DeveloperTaskTraceEnvironment& shared();
};

/// One timed operation of a user task. It writes exactly two content-free
/// timing lines, "start" when it is opened and "end" when it ends:
///
///     operation=model phase=end request_id=<span> task_id=<task> elapsed_ms=1.5 lane=ask
///     model=<id> input_tokens=120 output_tokens=unavailable first_output_ms=0.25 outcome=returned
///
/// (one line). Each line is offered to the task timeline as a "Task timing"
/// event, which adds the span to the task's phase totals; a line the
/// timeline refuses goes to the developer trace (stage `model`).
///
/// The first `finish` wins; a span released unfinished ends `abandoned`.
/// Safe to hand between threads; `finish`, `observe...` and release may race.
/// Lock order: the span's lock, then the timeline's (inside `recordTiming`),
/// then, after that is released, the trace's.
class DeveloperTaskSpan {
public:
    using Operation = DeveloperTaskSpanOperation;
    using Outcome = DeveloperTaskSpanOutcome;

    ~DeveloperTaskSpan();
    DeveloperTaskSpan(const DeveloperTaskSpan&) = delete;
    DeveloperTaskSpan& operator=(const DeveloperTaskSpan&) = delete;

    /// Ends the span and writes its end line; later calls do nothing.
    void finish(Outcome outcome);

    // Model measurements; each does nothing once the span has ended.

    /// A text or tool-use event: the first one fixes `first_output_ms`.
    void observeOutput();
    /// A usage report: each count of 0 or more raises the stored one (the
    /// largest reported, not a sum); negative counts are ignored.
    void observeUsage(std::int64_t inputTokens, std::int64_t outputTokens);
    /// The model that actually serves the request, kept when the catalogue
    /// knows it.
    void observeRoutedModel(std::string_view modelID);

    Operation operation() const noexcept { return operation_; }
    std::optional<UsageLane> modelLane() const noexcept { return modelLane_; }
    const std::string& taskID() const noexcept { return taskID_; }
    /// A fresh random UUID, upper case; written as `request_id`.
    const std::string& spanID() const noexcept { return spanID_; }
    /// A model the catalogue knows, or "unavailable".
    std::string model() const;
    bool isFinished() const;

    /// The shortest decimal text that reads back as `value`, with at least
    /// one digit after the point ("0.0", "12.5").
    static std::string decimalText(double value);

    /// The timing line of one phase as the span would write it now (keys in
    /// their fixed order; the timeline and the trace keep them sorted).
    std::string timingLine(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const;

private:
    friend struct DeveloperTaskTrace;
    DeveloperTaskSpan(Operation operation, std::optional<UsageLane> modelLane, std::string taskID, std::string model,
                      DeveloperTaskTraceEnvironment environment);

    double elapsedMilliseconds() const;
    /// The caller holds `lock_` (or is the span's only owner).
    std::string timingLineLocked(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const;
    /// Writes one timing line; the caller holds `lock_` for an end line.
    void emit(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const;
    void finishLocked(Outcome outcome);

    const Operation operation_;
    const std::optional<UsageLane> modelLane_;
    const std::string taskID_;
    const std::string spanID_;
    const DeveloperTaskTraceEnvironment environment_;
    const std::chrono::nanoseconds start_;
    mutable std::mutex lock_;
    std::string model_;
    bool finished_ = false;
    std::optional<std::int64_t> inputTokens_;
    std::optional<std::int64_t> outputTokens_;
    std::optional<double> firstOutputMS_;
};

/// The tracing entry of a user task: the task-local trace identifier, the
/// spans opened for it and its stage events. Tracing never changes the work
/// it observes, and nothing here throws.
struct DeveloperTaskTrace {
    /// The trace identifier of the task whose work is running (the
    /// timeline's task ID); bind it around the task's work (spawned work
    /// inherits it).
    static const TaskLocal<std::optional<std::string>>& id();

    /// Opens a span and writes its start line. The task is `taskID` when
    /// given, else the bound `id()`. No span (nullptr) while tracing is off,
    /// without a task, or when the task identifier is not a plain diagnostic
    /// token of at most 128 bytes. `model` is kept only when the model
    /// catalogue knows it; otherwise the span says "unavailable".
    static std::shared_ptr<DeveloperTaskSpan> beginSpan(
        DeveloperTaskSpanOperation operation, std::optional<std::string> taskID = std::nullopt,
        std::optional<std::string> model = std::nullopt,
        const DeveloperTaskTraceEnvironment& environment = DeveloperTaskTraceEnvironment::shared());

    /// The span of one model call for the bound `id()`: operation `model`,
    /// with the request's usage lane and model. Same rules as `beginSpan`.
    /// The model layer's traced stream feeds it with `observe...`.
    static std::shared_ptr<DeveloperTaskSpan> beginModelSpan(
        std::optional<UsageLane> lane, std::optional<std::string> model,
        const DeveloperTaskTraceEnvironment& environment = DeveloperTaskTraceEnvironment::shared());

    /// Records a stage event for the bound `id()` on the timeline (now,
    /// metadata-only); nothing without a bound ID or while tracing is off.
    /// The timeline drops events of tasks it does not hold.
    static void record(DeveloperTaskStage stage, std::string_view title,
                       std::optional<std::string_view> detail = std::nullopt,
                       std::optional<std::string_view> errorCode = std::nullopt,
                       std::optional<std::string_view> correlationID = std::nullopt,
                       std::optional<DeveloperExecutionMetadata> execution = std::nullopt,
                       const DeveloperTaskTraceEnvironment& environment = DeveloperTaskTraceEnvironment::shared());
};

} // namespace vesk::kit
