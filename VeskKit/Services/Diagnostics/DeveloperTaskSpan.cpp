#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Identifiers/UUIDv7.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <charconv>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::size_t kMaximumTaskIDBytes = 128;
constexpr std::string_view kUnavailable = "unavailable";
constexpr std::string_view kTimingTitle = "Task timing";

std::string knownModelOrUnavailable(const std::optional<std::string>& model) {
    if (model && ModelPreferences::provider(*model)) return *model;
    return std::string(kUnavailable);
}

/// The task a span may be opened for: tracing on and a plain token.
std::optional<std::string> traceableTask(std::optional<std::string> taskID,
                                         const DeveloperTaskTraceEnvironment& environment) {
    if (!taskID) taskID = DeveloperTaskTrace::id().get();
    if (!environment.enabled || !environment.enabled()) return std::nullopt;
    if (!taskID || !DeveloperDiagnosticMetadata::token(*taskID, kMaximumTaskIDBytes)) return std::nullopt;
    return taskID;
}

void raise(std::optional<std::int64_t>& stored, std::int64_t reported) {
    if (reported < 0) return;
    if (!stored || reported > *stored) stored = reported;
}

} // namespace

const DeveloperTaskTraceEnvironment& DeveloperTaskTraceEnvironment::shared() {
    static const DeveloperTaskTraceEnvironment environment{
        .enabled = [] { return DeveloperTaskTimeline::shared()->isEnabled(); },
        .diagnostics = DeveloperDiagnostics::shared(),
        .clock = SystemClock::shared(),
        .timeline = DeveloperTaskTimeline::shared(),
    };
    return environment;
}

std::string DeveloperTaskSpan::decimalText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

DeveloperTaskSpan::DeveloperTaskSpan(Operation operation, std::optional<UsageLane> modelLane, std::string taskID,
                                     std::string model, DeveloperTaskTraceEnvironment environment)
    : operation_(operation),
      modelLane_(modelLane),
      taskID_(std::move(taskID)),
      spanID_(UUID::random().uuidString()),
      environment_(std::move(environment)),
      start_(environment_.clock->monotonicNow()),
      model_(std::move(model)) {}

DeveloperTaskSpan::~DeveloperTaskSpan() {
    std::lock_guard guard(lock_);
    finishLocked(Outcome::abandoned);
}

void DeveloperTaskSpan::finish(Outcome outcome) {
    std::lock_guard guard(lock_);
    finishLocked(outcome);
}

void DeveloperTaskSpan::finishLocked(Outcome outcome) {
    if (finished_) return;
    finished_ = true;
    emit("end", elapsedMilliseconds(), outcome);
}

void DeveloperTaskSpan::observeOutput() {
    std::lock_guard guard(lock_);
    if (finished_ || firstOutputMS_) return;
    firstOutputMS_ = elapsedMilliseconds();
}

void DeveloperTaskSpan::observeUsage(std::int64_t inputTokens, std::int64_t outputTokens) {
    std::lock_guard guard(lock_);
    if (finished_) return;
    raise(inputTokens_, inputTokens);
    raise(outputTokens_, outputTokens);
}

void DeveloperTaskSpan::observeRoutedModel(std::string_view modelID) {
    std::lock_guard guard(lock_);
    if (finished_) return;
    if (ModelPreferences::provider(modelID)) model_ = std::string(modelID);
}

std::string DeveloperTaskSpan::model() const {
    std::lock_guard guard(lock_);
    return model_;
}

bool DeveloperTaskSpan::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

double DeveloperTaskSpan::elapsedMilliseconds() const {
    const auto elapsed = environment_.clock->monotonicNow() - start_;
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    return milliseconds < 0 ? 0.0 : milliseconds;
}

std::string DeveloperTaskSpan::timingLineLocked(std::string_view phase, double elapsedMS,
                                                std::optional<Outcome> outcome) const {
    std::string line;
    line.reserve(256);
    line += "operation=";
    line += toString(operation_);
    line += " phase=";
    line += phase;
    line += " request_id=";
    line += spanID_;
    line += " task_id=";
    line += taskID_;
    line += " elapsed_ms=";
    line += DeveloperTaskSpan::decimalText(elapsedMS);
    if (operation_ == Operation::model) {
        if (modelLane_) {
            line += " lane=";
            line += toString(*modelLane_);
        }
        line += " model=";
        line += model_;
        line += " input_tokens=";
        line += inputTokens_ ? std::to_string(*inputTokens_) : std::string(kUnavailable);
        line += " output_tokens=";
        line += outputTokens_ ? std::to_string(*outputTokens_) : std::string(kUnavailable);
        line += " first_output_ms=";
        line += firstOutputMS_ ? DeveloperTaskSpan::decimalText(*firstOutputMS_) : std::string(kUnavailable);
    }
    if (outcome) {
        line += " outcome=";
        line += toString(*outcome);
    }
    return line;
}

std::string DeveloperTaskSpan::timingLine(std::string_view phase, double elapsedMS,
                                          std::optional<Outcome> outcome) const {
    std::lock_guard guard(lock_);
    return timingLineLocked(phase, elapsedMS, outcome);
}

void DeveloperTaskSpan::emit(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const {
    const std::string line = timingLineLocked(phase, elapsedMS, outcome);
    const Date now = environment_.clock->now();
    if (environment_.timeline) {
        const DeveloperTaskEvent event =
            DeveloperTaskEvent(taskID_, now.unixMillis(), timelineStage(operation_), std::string(kTimingTitle), line)
                .metadataOnly();
        const auto finishedAfter = outcome ? std::optional<double>(elapsedMS) : std::nullopt;
        if (environment_.timeline->recordTiming(event, operation_, modelLane_, finishedAfter)) return;
    }
    if (!environment_.diagnostics) return;
    environment_.diagnostics->record(
        DeveloperTraceEvent(UUIDv7::generate(now), now.unixMillis(), DeveloperTraceStage::model, kTimingTitle, line));
}

const TaskLocal<std::optional<std::string>>& DeveloperTaskTrace::id() {
    static const TaskLocal<std::optional<std::string>> local;
    return local;
}

std::shared_ptr<DeveloperTaskSpan> DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation operation,
                                                                 std::optional<std::string> taskID,
                                                                 std::optional<std::string> model,
                                                                 const DeveloperTaskTraceEnvironment& environment) {
    auto task = traceableTask(std::move(taskID), environment);
    if (!task) return nullptr;
    std::shared_ptr<DeveloperTaskSpan> span(new DeveloperTaskSpan(operation, std::nullopt, std::move(*task),
                                                                  knownModelOrUnavailable(model), environment));
    span->emit("start", 0.0, std::nullopt);
    return span;
}

std::shared_ptr<DeveloperTaskSpan> DeveloperTaskTrace::beginModelSpan(
    std::optional<UsageLane> lane, std::optional<std::string> model, const DeveloperTaskTraceEnvironment& environment) {
    auto task = traceableTask(std::nullopt, environment);
    if (!task) return nullptr;
    std::shared_ptr<DeveloperTaskSpan> span(new DeveloperTaskSpan(DeveloperTaskSpanOperation::model, lane,
                                                                  std::move(*task), knownModelOrUnavailable(model),
                                                                  environment));
    span->emit("start", 0.0, std::nullopt);
    return span;
}

void DeveloperTaskTrace::record(DeveloperTaskStage stage, std::string_view title,
                                std::optional<std::string_view> detail, std::optional<std::string_view> errorCode,
                                std::optional<std::string_view> correlationID,
                                std::optional<DeveloperExecutionMetadata> execution,
                                const DeveloperTaskTraceEnvironment& environment) {
    const auto taskID = id().get();
    if (!taskID || !environment.timeline) return;
    if (!environment.enabled || !environment.enabled()) return;
    environment.timeline->record(*taskID, stage, title, detail, errorCode, correlationID, std::move(execution));
}

} // namespace vesk::kit
