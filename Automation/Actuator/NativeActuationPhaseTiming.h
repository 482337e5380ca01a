#pragma once

#include "Automation/Actions/ActionRequest.h"
#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// Times one phase of a native action and records it as a developer trace
/// event ("Native action phase", stage `action`). Recording follows the
/// diagnostics' own switch and never changes an action's result.
class NativeActuationPhaseTiming {
public:
    enum class Phase {
        resolution,
        activation,
        fieldAcquisition,
        focus,
        proofPreparation,
        delivery,
        nativePress,
        pointerDelivery,
        readback,
        foregroundWait,
        settling,
    };
    enum class Outcome { completed, verified, uncertain, partial, blocked };

    /// The request identifier `perform` binds while it runs; a well-formed
    /// UUID becomes the events' correlation identifier.
    static const TaskLocal<std::optional<std::string>>& actionID();

    /// Starts timing now on `clock`'s monotonic time.
    NativeActuationPhaseTiming(ActionKind operation, Phase phase,
                               std::shared_ptr<kit::DeveloperDiagnostics> diagnostics = kit::DeveloperDiagnostics::shared(),
                               std::shared_ptr<const Clock> clock = SystemClock::shared());

    Phase phase;
    std::chrono::nanoseconds started;

    const std::optional<std::string>& correlationID() const noexcept { return correlationID_; }

    /// "operation=<kind> phase=<phase> outcome=<outcome>", and
    /// " request_id=<id>" when correlated.
    std::string detail(Outcome outcome) const;
    /// Records the event with `detail(outcome)` and "elapsed_ms" (never
    /// negative). The diagnostics store its content-free form.
    void finish(Outcome outcome) const;

private:
    ActionKind operation_;
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics_;
    std::shared_ptr<const Clock> clock_;
    std::optional<std::string> correlationID_;
};

/// Raw values: "resolution", "activation", "field_acquisition", "focus",
/// "proof_preparation", "delivery", "native_press", "pointer_delivery",
/// "readback", "foreground_wait", "settling".
std::string_view toString(NativeActuationPhaseTiming::Phase value);
std::optional<NativeActuationPhaseTiming::Phase> actuationPhaseFromString(std::string_view raw);
std::string_view toString(NativeActuationPhaseTiming::Outcome value);

} // namespace vesk::automation
