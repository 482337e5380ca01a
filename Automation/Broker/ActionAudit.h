#pragma once

#include "Automation/Actions/ActionOutcome.h"
#include "Automation/Actions/ActionRequest.h"
#include "Automation/Policy/ActionClassifier.h"
#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

/// The audit events of the action broker. "action_" followed by an outcome's
/// status name is written for every outcome a run returns, so
/// `action_denied` and `action_blocked` also name such outcomes; the detail's
/// decision and outcome tell them apart.
namespace ActionAuditEvent {
inline constexpr std::string_view blocked = "action_blocked";
inline constexpr std::string_view autoApproved = "action_auto_approved";
inline constexpr std::string_view requested = "action_requested";
inline constexpr std::string_view approved = "action_approved";
inline constexpr std::string_view expired = "action_expired";
inline constexpr std::string_view denied = "action_denied";
inline constexpr std::string_view cancelled = "action_cancelled";
inline constexpr std::string_view failed = "action_failed";
/// "action_" + the outcome's status name.
std::string forOutcome(const ActionOutcome& outcome);
} // namespace ActionAuditEvent

/// The particulars of one audit entry: the request, its decision and the
/// outcome given with it. Written only, as compact JSON with sorted keys and
/// "/" escaped; absent fields are left out. The summary is the request's own,
/// so text typed into a password field never reaches the audit log.
struct AuditDetail {
    std::string actionId;
    std::string kind;
    std::string summary;
    std::optional<std::string> targetAppBundleId;
    std::optional<std::string> targetRole;
    std::optional<std::string> targetTitle;
    std::string decision;
    std::optional<std::string> outcome;
    std::optional<std::string> detail;

    AuditDetail(const ActionRequest& request, ActionClassifier::Decision decision,
                const std::optional<ActionOutcome>& outcome);

    /// The JSON text; nothing when it cannot be written.
    std::optional<std::string> encoded() const;
};

/// One audit entry of the broker at `now`: a new time-ordered identifier,
/// `ts` in Unix milliseconds, no model, no data categories, and the detail's
/// JSON.
kit::AuditLogEntry actionAuditEntry(std::string_view event, const ActionRequest& request,
                                    ActionClassifier::Decision decision, const std::optional<ActionOutcome>& outcome,
                                    Date now);

/// Records how long a phase of a performed request took, timed from
/// `started` on `clock`'s monotonic time: a developer trace event "Action
/// phase timing", detail "stage=<stage> kind=<kind>", metric "elapsed_ms"
/// (0 when the start lies in the future).
void recordStageTiming(kit::DeveloperDiagnostics& diagnostics, const Clock& clock, std::string_view stage,
                       ActionKind kind, std::chrono::nanoseconds started);

} // namespace vesk::automation
