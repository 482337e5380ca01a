#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include "Base/Identifiers/UUID.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"
#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <charconv>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<DeveloperTaskSpanOperation, std::string_view> kOperationRaw[] = {
    {DeveloperTaskSpanOperation::task, "task"},
    {DeveloperTaskSpanOperation::speechToText, "speech_to_text"},
    {DeveloperTaskSpanOperation::routing, "routing"},
    {DeveloperTaskSpanOperation::context, "context"},
    {DeveloperTaskSpanOperation::model, "model"},
    {DeveloperTaskSpanOperation::tool, "tool"},
    {DeveloperTaskSpanOperation::observation, "observation"},
    {DeveloperTaskSpanOperation::action, "action"},
    {DeveloperTaskSpanOperation::verification, "verification"},
    {DeveloperTaskSpanOperation::wait, "wait"},
    {DeveloperTaskSpanOperation::tts, "tts"},
    {DeveloperTaskSpanOperation::askIngress, "ask_ingress"},
    {DeveloperTaskSpanOperation::askPolicy, "ask_policy"},
    {DeveloperTaskSpanOperation::askPrompt, "ask_prompt"},
    {DeveloperTaskSpanOperation::askExecution, "ask_execution"},
    {DeveloperTaskSpanOperation::askCompletion, "ask_completion"},
    {DeveloperTaskSpanOperation::fixtureSetup, "fixture_setup"},
    {DeveloperTaskSpanOperation::fixtureReadback, "fixture_readback"},
};

constexpr std::pair<DeveloperTaskSpanOutcome, std::string_view> kOutcomeRaw[] = {
    {DeveloperTaskSpanOutcome::returned, "returned"},
    {DeveloperTaskSpanOutcome::failed, "failed"},
    {DeveloperTaskSpanOutcome::cancelled, "cancelled"},
    {DeveloperTaskSpanOutcome::abandoned, "abandoned"},
};

template <class E, std::size_t N>
std::optional<E> fromRaw(const std::pair<E, std::string_view> (&table)[N], std::string_view raw) {
    for (const auto& [value, text] : table) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

constexpr std::size_t kMaximumTaskIDBytes = 128;
constexpr std::string_view kUnavailableModel = "unavailable";

/// The shortest text that reads back as the same double, with at least one
/// digit after the point ("0.0", "12.5").
std::string millisecondsText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string knownModelOrUnavailable(const std::optional<std::string>& model) {
    if (model && ModelPreferences::provider(*model)) return *model;
    return std::string(kUnavailableModel);
}

} // namespace

std::string_view toString(DeveloperTaskSpanOperation operation) { return rawCode(kOperationRaw, operation); }
std::optional<DeveloperTaskSpanOperation> developerTaskSpanOperationFromString(std::string_view raw) {
    return fromRaw(kOperationRaw, raw);
}
std::string_view toString(DeveloperTaskSpanOutcome outcome) { return rawCode(kOutcomeRaw, outcome); }
std::optional<DeveloperTaskSpanOutcome> developerTaskSpanOutcomeFromString(std::string_view raw) {
    return fromRaw(kOutcomeRaw, raw);
}

const DeveloperTaskTraceEnvironment& DeveloperTaskTraceEnvironment::shared() {
    static const DeveloperTaskTraceEnvironment environment{
        .enabled = [] { return DeveloperDiagnosticsAccess::isEnabled(); },
        .diagnostics = DeveloperDiagnostics::shared(),
        .clock = SystemClock::shared(),
    };
    return environment;
}

DeveloperTaskSpan::DeveloperTaskSpan(Operation operation, std::string taskID, std::string model,
                                     DeveloperTaskTraceEnvironment environment)
    : operation_(operation),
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

void DeveloperTaskSpan::emit(std::string_view phase, double elapsedMS, std::optional<Outcome> outcome) const {
    std::string line = "operation=";
    line += toString(operation_);
    line += " phase=";
    line += phase;
    line += " request_id=" + spanID_;
    line += " task_id=" + taskID_;
    line += " elapsed_ms=" + millisecondsText(elapsedMS);
    if (operation_ == Operation::model) {
        line += " model=" + model_;
        line += " input_tokens=unavailable output_tokens=unavailable first_output_ms=unavailable";
    }
    if (outcome) {
        line += " outcome=";
        line += toString(*outcome);
    }
    if (!environment_.diagnostics) return;
    environment_.diagnostics->record(
        DeveloperTraceEvent(environment_.clock->now(), DeveloperTraceStage::model, "Task timing", line));
}

const TaskLocal<std::optional<std::string>>& DeveloperTaskTrace::id() {
    static const TaskLocal<std::optional<std::string>> local;
    return local;
}

std::shared_ptr<DeveloperTaskSpan> DeveloperTaskTrace::beginSpan(DeveloperTaskSpanOperation operation,
                                                                 std::optional<std::string> taskID,
                                                                 std::optional<std::string> model,
                                                                 const DeveloperTaskTraceEnvironment& environment) {
    if (!taskID) taskID = id().get();
    if (!environment.enabled || !environment.enabled()) return nullptr;
    if (!taskID || !DeveloperDiagnosticMetadata::token(*taskID, kMaximumTaskIDBytes)) return nullptr;
    std::shared_ptr<DeveloperTaskSpan> span(
        new DeveloperTaskSpan(operation, *taskID, knownModelOrUnavailable(model), environment));
    span->emit("start", 0.0, std::nullopt);
    return span;
}

} // namespace vesk::kit
