#pragma once

#include "Automation/Actions/ActionOutcome.h"
#include "Automation/Actions/ActionRequest.h"
#include "Automation/Actuator/Actuator.h"
#include "Automation/Policy/ActionClassifier.h"
#include "Automation/Policy/GUIExecutionResource.h"
#include "Base/Concurrency/AsyncStream.h"
#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vesk::automation {

/// A request parked until the user approves or denies it.
struct PendingAction {
    /// The request's `id`.
    std::string id;
    /// The request as it will be performed, with the lease identifier and
    /// approval detail the broker filled in.
    ActionRequest request;
    /// `ask`, or `allow` for an allowed request that may not run unasked.
    ActionClassifier::Decision decision = ActionClassifier::Decision::ask;
    Date createdAt;
    Date expiresAt;

    bool operator==(const PendingAction&) const = default;
};

/// The result of a submission: parked, performed at once (whatever the
/// outcome's own status), or refused before anything was performed.
struct ActionSubmission {
    enum class Kind { pending, executed, blocked };

    Kind kind = Kind::blocked;
    /// Present for `pending`.
    std::optional<PendingAction> pendingAction;
    /// Present for `executed` and `blocked`.
    std::optional<ActionOutcome> outcome;

    static ActionSubmission pending(PendingAction action) { return {Kind::pending, std::move(action), std::nullopt}; }
    static ActionSubmission executed(ActionOutcome outcome) { return {Kind::executed, std::nullopt, std::move(outcome)}; }
    static ActionSubmission blocked(ActionOutcome outcome) { return {Kind::blocked, std::nullopt, std::move(outcome)}; }

    bool operator==(const ActionSubmission&) const = default;
};

/// The single gate through which every effect on the desktop passes. It
/// takes or checks the GUI-input lease, checks the needed permission,
/// classifies the request against what the caller observed and what the
/// actuator reads of the live control, runs an allowed low-risk request at
/// once, refuses a denied one, and parks every other one for the user's
/// approval. On approval it re-checks that the control and the effect are
/// still the approved ones, then runs the request under the lease with the
/// actuation fence bound. Every decision and result that reaches
/// classification or execution is audited.
///
/// The state sits behind one lock; collaborators are never called with it
/// held, so other submissions, approvals and denials proceed while a request
/// runs. GUI effects are kept apart by the lease, not by the broker.
///
/// A parked request holds the lease its submission acquired until it is
/// approved, denied or has expired: its approval window runs `expirySeconds`
/// from parking, and a parked request whose window has passed gives its lease
/// back and is audited `action_expired` by the next submission or by
/// `expireOverdue()` (which the application calls from a timer), so a lost
/// approval card cannot hold every GUI action of the process. The entry
/// stays, so a late `approve` still answers that the request expired.
class ActionBroker {
public:
    using PermissionPreflight = std::function<bool(const ActionRequest&)>;
    /// Records one audit entry (the application appends it to the memory
    /// database's audit log with the store's appendAudit). An error it
    /// throws is dropped: recording never fails the broker's operation.
    using Audit = std::function<void(const kit::AuditLogEntry&)>;
    /// Carries out an approved request; may throw.
    using Executor = std::function<ActionOutcome(const ActionRequest&)>;
    using Preview = std::function<void(const ActionRequest&)>;
    using ConfirmationContext = std::function<std::optional<std::string>(const ActionRequest&)>;
    /// Whether the submitter's work is still current; asked before and
    /// after the waits of a submission and before every effect.
    using ExecutionIsCurrent = std::function<bool()>;

    struct Collaborators {
        /// Whether the permissions the request needs are granted (may ask
        /// the user); absent when there is nothing to check.
        PermissionPreflight permissionPreflight;
        ActionClassifier classifier;
        /// Previews requests and describes their target; carries them out
        /// when there is no executor.
        std::shared_ptr<Actuator> actuator;
        Audit audit;
        /// When absent the actuator performs requests.
        Executor executor;
        /// Seconds a parked request waits for approval; the application passes 120.
        double expirySeconds = 120;
        /// Replaces the actuator's preview when present.
        Preview previewOverride;
        /// The process-wide input lease; without it nothing is leased or checked.
        std::shared_ptr<GUIExecutionResource> guiResource;
        /// When absent: the actuator's when there is no executor, else none.
        ConfirmationContext confirmationContext;
        std::shared_ptr<const Clock> clock = SystemClock::shared();
        std::shared_ptr<kit::DeveloperDiagnostics> diagnostics = kit::DeveloperDiagnostics::shared();
    };

    explicit ActionBroker(Collaborators collaborators);
    ~ActionBroker();
    ActionBroker(const ActionBroker&) = delete;
    ActionBroker& operator=(const ActionBroker&) = delete;

    /// A stream of parked requests: first every request parked now, oldest
    /// first, then each one as it is parked. Nothing is published when a
    /// request leaves. Ending the stream unsubscribes it.
    AsyncStream<PendingAction> pendingActions();

    /// Submits a request with the text observed around its target. The
    /// caller's request is not changed.
    ActionSubmission submit(const ActionRequest& request, const std::optional<std::string>& observedContext,
                            ExecutionIsCurrent executionIsCurrent = {});
    /// Performs the parked request, or reports it expired (at its expiry
    /// instant included) or no longer available.
    ActionOutcome approve(const std::string& id);
    /// Refuses the parked request (also after its expiry).
    ActionOutcome deny(const std::string& id);
    /// Gives back the leases of parked requests whose approval window has
    /// passed and audits each expiry once; the entries stay until approved
    /// or denied.
    void expireOverdue();

private:
    struct Parked {
        PendingAction action;
        ExecutionIsCurrent guard;
        std::optional<std::string> controlContext;
        std::string effectContext;
        /// The lease the submission acquired and the entry still holds.
        std::optional<std::string> lease;
        /// The expiry was already audited (by the overdue sweep).
        bool expiryAudited = false;
    };
    struct State {
        std::map<std::string, Parked> pending;
        std::map<std::uint64_t, AsyncStream<PendingAction>::Continuation> subscribers;
        std::uint64_t nextSubscriber = 0;
    };

    ActionOutcome perform(const ActionRequest& request, ActionClassifier::Decision decision,
                          const ExecutionIsCurrent& executionIsCurrent, const std::string& approvedContext,
                          const std::optional<std::string>& approvedControl);
    bool effectStillApproved(const ActionRequest& request, ActionClassifier::Decision decision,
                             const std::string& approvedContext, const std::optional<std::string>& approvedControl,
                             std::optional<std::string>* currentControl, bool* controlChanged);
    ActionOutcome run(const ActionRequest& request, ActionClassifier::Decision decision);
    void record(std::string_view event, const ActionRequest& request, ActionClassifier::Decision decision,
                const std::optional<ActionOutcome>& outcome);
    void releaseLease(const std::optional<std::string>& lease);
    Date now() const { return collaborators_.clock->now(); }

    Collaborators collaborators_;
    std::shared_ptr<Guarded<State>> state_;
};

} // namespace vesk::automation
