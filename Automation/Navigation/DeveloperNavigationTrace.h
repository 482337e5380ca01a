#pragma once

#include "Automation/Actions/ActionRequest.h"
#include "Perception/Observation/ComputerObservation.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The content-free record of the boundary between an action and the screen
/// it produced: which app was in front, how the page that loaded relates to
/// the one asked for, and why a step was allowed or stopped. Neither address
/// is ever recorded.
struct DeveloperNavigationTrace {
    DeveloperNavigationTrace() = delete;

    using URLRelation = kit::DeveloperDiagnosticMetadata::URLRelation;
    using Fields = std::map<std::string, std::string>;
    using Observe = std::function<perception::ComputerObservation(const ActionRequest&, bool explicitUserTask)>;

    /// Reasons that are not errors.
    static constexpr std::string_view kAllowed = "allowed";
    static constexpr std::string_view kObservedTarget = "observed_target";

    /// Times `observe` as an `observation` span of the bound task; the
    /// observation (or the error) passes through unchanged.
    static perception::ComputerObservation observeNavigation(
        const Observe& observe, const ActionRequest& request, bool explicitUserTask,
        const kit::DeveloperTaskTraceEnvironment& environment = kit::DeveloperTaskTraceEnvironment::shared());

    /// `unavailable` whenever privacy forbids or prevents judging (a blocked
    /// or incognito observation, no metadata, a decision other than allowed,
    /// no address) or either address is not a web document; else `exact`,
    /// `equivalent`, `sameOriginChanged` or `crossOrigin`.
    static URLRelation urlRelation(const std::optional<std::string>& expected,
                                   const perception::ComputerObservation& observed);

    /// The binding with "phase", "reason", "rule" (the binding's own, else the
    /// reason), "actual_app" and "url_relation" set. With a task ID, also
    /// recorded as a "Computer-use navigation boundary" action event whose
    /// error code is the reason unless it is "allowed" or "observed_target".
    static Fields navigationBoundary(
        const std::optional<std::string>& taskID, std::string_view phase, std::string_view reason,
        const std::optional<std::string>& expectedURL, const perception::ComputerObservation& observation,
        const Fields& binding,
        const kit::DeveloperTaskTraceEnvironment& environment = kit::DeveloperTaskTraceEnvironment::shared());
};

} // namespace vesk::automation
