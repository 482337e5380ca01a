#include "Automation/Actuator/NativeActuationPhaseTiming.h"

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Enum.h"

#include <algorithm>
#include <utility>

namespace vesk::automation {

namespace {

using Phase = NativeActuationPhaseTiming::Phase;
using Outcome = NativeActuationPhaseTiming::Outcome;

constexpr std::pair<Phase, std::string_view> kPhaseRaw[] = {
    {Phase::resolution, "resolution"},
    {Phase::activation, "activation"},
    {Phase::fieldAcquisition, "field_acquisition"},
    {Phase::focus, "focus"},
    {Phase::proofPreparation, "proof_preparation"},
    {Phase::delivery, "delivery"},
    {Phase::nativePress, "native_press"},
    {Phase::pointerDelivery, "pointer_delivery"},
    {Phase::readback, "readback"},
    {Phase::foregroundWait, "foreground_wait"},
    {Phase::settling, "settling"},
};
constexpr json::EnumTable<Phase> kPhaseTable{"NativeActuationPhaseTiming.Phase", kPhaseRaw};

constexpr std::pair<Outcome, std::string_view> kOutcomeRaw[] = {
    {Outcome::completed, "completed"}, {Outcome::verified, "verified"}, {Outcome::uncertain, "uncertain"},
    {Outcome::partial, "partial"},     {Outcome::blocked, "blocked"},
};
constexpr json::EnumTable<Outcome> kOutcomeTable{"NativeActuationPhaseTiming.Outcome", kOutcomeRaw};

} // namespace

const TaskLocal<std::optional<std::string>>& NativeActuationPhaseTiming::actionID() {
    static const TaskLocal<std::optional<std::string>> local;
    return local;
}

NativeActuationPhaseTiming::NativeActuationPhaseTiming(ActionKind operation, Phase phase,
                                                       std::shared_ptr<kit::DeveloperDiagnostics> diagnostics,
                                                       std::shared_ptr<const Clock> clock)
    : phase(phase),
      started(clock->monotonicNow()),
      operation_(operation),
      diagnostics_(std::move(diagnostics)),
      clock_(std::move(clock)) {
    if (const auto id = actionID().get(); id && UUID::fromString(*id)) correlationID_ = id;
}

std::string NativeActuationPhaseTiming::detail(Outcome outcome) const {
    std::string text = "operation=" + std::string(toString(operation_)) + " phase=" + std::string(toString(phase)) +
                       " outcome=" + std::string(toString(outcome));
    if (correlationID_) text += " request_id=" + *correlationID_;
    return text;
}

void NativeActuationPhaseTiming::finish(Outcome outcome) const {
    const auto elapsed = std::max(clock_->monotonicNow() - started, std::chrono::nanoseconds(0));
    const double elapsedMs = std::chrono::duration<double, std::milli>(elapsed).count();
    diagnostics_->record(kit::DeveloperTraceEvent(clock_->now(), kit::DeveloperTraceStage::action,
                                                  "Native action phase", detail(outcome),
                                                  {{"elapsed_ms", elapsedMs}}));
}

std::string_view toString(Phase value) { return kPhaseTable.toString(value); }
std::optional<Phase> actuationPhaseFromString(std::string_view raw) { return kPhaseTable.fromString(raw); }
std::string_view toString(Outcome value) { return kOutcomeTable.toString(value); }

} // namespace vesk::automation
