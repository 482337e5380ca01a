#pragma once

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"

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

/// What a timed span of a user task times. The raw value is the identity.
enum class DeveloperTaskSpanOperation {
    task,            ///< "task"
    speechToText,    ///< "speech_to_text"
    routing,         ///< "routing"
    context,         ///< "context"
    model,           ///< "model"
    tool,            ///< "tool"
    observation,     ///< "observation"
    action,          ///< "action"
    verification,    ///< "verification"
    wait,            ///< "wait"
    tts,             ///< "tts"
    askIngress,      ///< "ask_ingress"
    askPolicy,       ///< "ask_policy"
    askPrompt,       ///< "ask_prompt"
    askExecution,    ///< "ask_execution"
    askCompletion,   ///< "ask_completion"
    fixtureSetup,    ///< "fixture_setup"
    fixtureReadback, ///< "fixture_readback"
};

/// How a span ended; `abandoned` only when it is released unfinished.
enum class DeveloperTaskSpanOutcome { returned, failed, cancelled, abandoned };

std::string_view toString(DeveloperTaskSpanOperation operation);
std::optional<DeveloperTaskSpanOperation> developerTaskSpanOperationFromString(std::string_view raw);
std::string_view toString(DeveloperTaskSpanOutcome outcome);
std::optional<DeveloperTaskSpanOutcome> developerTaskSpanOutcomeFromString(std::string_view raw);

/// Where spans write and whether they exist at all. `shared()` follows the
/// developer diagnostics switch and writes to `DeveloperDiagnostics::shared()`
/// on the system clock; tests pass their own.
struct DeveloperTaskTraceEnvironment {
    std::function<bool()> enabled;
    std::shared_ptr<DeveloperDiagnostics> diagnostics;
    std::shared_ptr<const Clock> clock;

    static const DeveloperTaskTraceEnvironment& shared();
};

/// One timed operation of a user task. It writes exactly two content-free
/// timing lines, "start" when it is opened and "end" when it ends, as
/// developer trace events titled "Task timing":
///
///     operation=routing phase=end request_id=<span> task_id=<task> elapsed_ms=1.5 outcome=returned
///
/// The first `finish` wins; a span released unfinished ends `abandoned`.
/// Safe to hand between threads; `finish` may race with release.
///
/// (The developer task timeline, when it exists, takes these lines first and
/// adds them to the task's phase totals; the model-stream measurements join
/// the span with it.)
class DeveloperTaskSpan {
public:
    using Operation = DeveloperTaskSpanOperation;
    using Outcome = DeveloperTaskSpanOutcome;

    ~DeveloperTaskSpan();
    DeveloperTaskSpan(const DeveloperTaskSpan&) = delete;
    DeveloperTaskSpan& operator=(const DeveloperTaskSpan&) = delete;

    /// Ends the span and writes its end line; later calls do nothing.
    void finish(Outcome outcome);

    Operation operation() const noexcept { return operation_; }
    const std::string& taskID() const noexcept { return taskID_; }
    /// A fresh random UUID, upper case; written as `request_id`.
    const std::string& spanID() const noexcept { return spanID_; }
    /// A model the catalogue knows, or "unavailable".
    std::string model() const;
    bool isFinished() const;

private:
    friend struct DeveloperTaskTrace;
    DeveloperTaskSpan(Operation operation, std::string taskID, std::string model,
                      DeveloperTaskTraceEnvironment environment);

    double elapsedMilliseconds() const;
    /// Writes one timing line; the caller holds `lock_` for an end line.
    void emit(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const;
    void finishLocked(Outcome outcome);

    const Operation operation_;
    const std::string taskID_;
    const std::string spanID_;
    const DeveloperTaskTraceEnvironment environment_;
    const std::chrono::nanoseconds start_;
    mutable std::mutex lock_;
    std::string model_;
    bool finished_ = false;
};

/// The tracing entry of a user task: the task-local trace identifier and the
/// spans opened for it. Tracing never changes the work it observes, and
/// nothing here throws.
struct DeveloperTaskTrace {
    /// The trace identifier of the task whose work is running; bind it around
    /// the task's work (spawned work inherits it).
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
};

} // namespace vesk::kit
