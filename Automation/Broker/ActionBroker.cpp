#include "Automation/Broker/ActionBroker.h"

#include "Automation/Actuator/ActuatorError.h"
#include "Automation/Actuator/MacActuationFence.h"
#include "Automation/Broker/ActionAudit.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"

#include <algorithm>
#include <vector>

namespace vesk::automation {

namespace {

using Decision = ActionClassifier::Decision;

constexpr std::string_view kAnotherScreenTask =
    "Another screen task is still active. Finish or stop it before controlling the screen.";
constexpr std::string_view kStoppedBeforeStep = "The task was stopped before this step ran.";
constexpr std::string_view kNeedsAccessibility =
    "Tavren needs Accessibility access to use your apps. Nothing was done.";
constexpr std::string_view kStoppedWaitingForPermission =
    "The task was stopped while waiting for permission. Nothing was done.";
constexpr std::string_view kControlDiffers =
    "The observed control differs from the proposed target. Read the screen again.";
constexpr std::string_view kBlockedByPolicy = "Blocked by the local safety policy.";
constexpr std::string_view kStoppedBeforeApproval = "The task was stopped before approval.";
constexpr std::string_view kNoLongerAvailable = "Action request is no longer available.";
constexpr std::string_view kNoLongerOwnsInput = "The screen task no longer owns input. Nothing was done.";
constexpr std::string_view kApprovedControlChanged =
    "The approved control changed. Read the screen and approve the exact effect again.";
constexpr std::string_view kEffectChanged = "The target effect changed. A fresh exact approval is required.";
constexpr std::string_view kObservedContextPrefix = "Observed effect context: ";
constexpr std::size_t kObservedContextCharacters = 800;

/// The kinds that drive another app's interface and so need the lease.
bool isGUIKind(ActionKind kind) {
    switch (kind) {
    case ActionKind::wait:
    case ActionKind::applyFileChanges:
    case ActionKind::runShell: return false;
    default: return true;
    }
}

ActionOutcome brokerOutcome(ActionOutcome::Status status, std::string_view detail) {
    ActionOutcome outcome;
    outcome.status = status;
    outcome.detail = std::string(detail);
    return outcome;
}

ActionOutcome blockedOutcome(std::string_view detail) { return brokerOutcome(ActionOutcome::Status::blocked, detail); }

/// The observation text and the live confirmation context, absent parts
/// dropped, joined with one space; a present empty text still counts.
std::string combinedContext(const std::optional<std::string>& observation,
                            const std::optional<std::string>& confirmation) {
    if (observation && confirmation) return *observation + " " + *confirmation;
    if (observation) return *observation;
    if (confirmation) return *confirmation;
    return {};
}

const Regex& accessibilityNamePattern() {
    static const Regex pattern(R"(\bAX[A-Z][A-Za-z]+\b)");
    return pattern;
}

/// Whether the described control plainly names something other than the
/// target's title (role names aside).
bool controlDiffersFromTarget(const ActionRequest& request, const std::optional<std::string>& confirmation) {
    if (!confirmation || !request.target || !request.target->title || request.target->title->empty()) return false;
    const std::string remainder =
        text::trimmingWhitespaceAndNewlines(accessibilityNamePattern().replaceAll(*confirmation, ""));
    if (remainder.empty()) return false;
    const std::string haystack = text::folding(*confirmation, text::FoldingOptions::caseInsensitive, "");
    const std::string needle = text::folding(*request.target->title, text::FoldingOptions::caseInsensitive, "");
    return haystack.find(needle) == std::string::npos;
}

bool isStopped(const ActionBroker::ExecutionIsCurrent& executionIsCurrent) {
    return isTaskCancelled() || !executionIsCurrent();
}

/// Releases a lease acquired by a submission on every way out of it, unless
/// the submission parked the request with it.
class AcquiredLease {
public:
    explicit AcquiredLease(std::shared_ptr<GUIExecutionResource> resource) : resource_(std::move(resource)) {}
    ~AcquiredLease() {
        if (id_ && !kept_) resource_->release(*id_);
    }
    AcquiredLease(const AcquiredLease&) = delete;
    AcquiredLease& operator=(const AcquiredLease&) = delete;

    void set(std::string id) { id_ = std::move(id); }
    const std::optional<std::string>& id() const { return id_; }
    void keep() { kept_ = true; }

private:
    std::shared_ptr<GUIExecutionResource> resource_;
    std::optional<std::string> id_;
    bool kept_ = false;
};

} // namespace

ActionBroker::ActionBroker(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), state_(std::make_shared<Guarded<State>>()) {
    if (!collaborators_.confirmationContext) {
        if (!collaborators_.executor && collaborators_.actuator) {
            std::shared_ptr<Actuator> actuator = collaborators_.actuator;
            collaborators_.confirmationContext = [actuator](const ActionRequest& request) {
                return actuator->confirmationContext(request);
            };
        } else {
            collaborators_.confirmationContext = [](const ActionRequest&) { return std::optional<std::string>(); };
        }
    }
}

ActionBroker::~ActionBroker() {
    // Subscribers see their streams end; the continuations die with the state.
    auto subscribers = state_->withLock([](State& state) { return std::exchange(state.subscribers, {}); });
    for (auto& [id, continuation] : subscribers) continuation.finish();
}

AsyncStream<PendingAction> ActionBroker::pendingActions() {
    auto [stream, continuation] = AsyncStream<PendingAction>::makeStream();
    const std::uint64_t id = state_->withLock([](State& state) { return state.nextSubscriber++; });
    std::weak_ptr<Guarded<State>> weakState = state_;
    continuation.onTermination([weakState, id](AsyncStreamTermination) {
        if (auto state = weakState.lock()) {
            // Moved out, destroyed after the lock is left.
            auto removed = state->withLock([id](State& s) {
                std::optional<AsyncStream<PendingAction>::Continuation> taken;
                if (auto it = s.subscribers.find(id); it != s.subscribers.end()) {
                    taken.emplace(std::move(it->second));
                    s.subscribers.erase(it);
                }
                return taken;
            });
        }
    });
    if (continuation.isTerminated()) return std::move(stream);
    // Registering and replaying happen under the one lock that parking also
    // takes, so a subscriber sees every parked request exactly once.
    state_->withLock([&](State& state) {
        std::vector<const PendingAction*> parked;
        for (const auto& [key, entry] : state.pending) parked.push_back(&entry.action);
        std::stable_sort(parked.begin(), parked.end(), [](const PendingAction* a, const PendingAction* b) {
            return a->createdAt < b->createdAt;
        });
        for (const PendingAction* action : parked) continuation.yield(*action);
        state.subscribers.emplace(id, continuation);
    });
    return std::move(stream);
}

ActionSubmission ActionBroker::submit(const ActionRequest& original, const std::optional<std::string>& observedContext,
                                      ExecutionIsCurrent executionIsCurrent) {
    if (!executionIsCurrent) executionIsCurrent = [] { return true; };
    expireOverdue();

    ActionRequest request = original;
    AcquiredLease acquired(collaborators_.guiResource);
    const auto refuse = [](std::string_view detail) { return ActionSubmission::blocked(blockedOutcome(detail)); };

    // 1. The lease, for requests that drive another app's interface.
    if (isGUIKind(request.kind) && collaborators_.guiResource) {
        if (request.guiLeaseID) {
            if (!collaborators_.guiResource->owns(*request.guiLeaseID)) return refuse(kAnotherScreenTask);
        } else {
            std::string lease = UUID::random().uuidString();
            if (!collaborators_.guiResource->acquire(lease)) return refuse(kAnotherScreenTask);
            request.guiLeaseID = lease;
            acquired.set(std::move(lease));
        }
    }
    // 2-4. Still current, permitted, still current after the permission wait.
    if (isStopped(executionIsCurrent)) return refuse(kStoppedBeforeStep);
    if (collaborators_.permissionPreflight && !collaborators_.permissionPreflight(request)) {
        return refuse(kNeedsAccessibility);
    }
    if (isStopped(executionIsCurrent)) return refuse(kStoppedWaitingForPermission);

    // 5-6. Classify against what was observed and what the control says.
    const std::optional<std::string> confirmation = collaborators_.confirmationContext(request);
    const std::string combined = combinedContext(observedContext, confirmation);
    const Decision decision = collaborators_.classifier.classify(request, combined);
    if (controlDiffersFromTarget(request, confirmation)) return refuse(kControlDiffers);

    // 7. Refused by policy.
    if (decision == Decision::deny) {
        const ActionOutcome outcome = blockedOutcome(kBlockedByPolicy);
        record(ActionAuditEvent::blocked, request, decision, outcome);
        return ActionSubmission::blocked(outcome);
    }
    // 8. Allowed and low-risk: at once.
    if (decision == Decision::allow && ActionClassifier::canExecuteImmediately(request)) {
        record(ActionAuditEvent::autoApproved, request, decision, std::nullopt);
        return ActionSubmission::executed(perform(request, decision, executionIsCurrent, combined, std::nullopt));
    }

    // 9. Parked for the user.
    const Date createdAt = now();
    if (decision == Decision::ask && !combined.empty()) {
        const std::string cleaned = accessibilityNamePattern().replaceAll(combined, "");
        request.approvalDetail =
            std::string(kObservedContextPrefix) + text::prefix(cleaned, kObservedContextCharacters);
    }
    PendingAction action{request.id, request, decision, createdAt,
                         createdAt.addingTimeInterval(collaborators_.expirySeconds)};
    if (collaborators_.previewOverride) {
        collaborators_.previewOverride(request);
    } else if (collaborators_.actuator) {
        collaborators_.actuator->preview(request);
    }
    if (isStopped(executionIsCurrent)) return refuse(kStoppedBeforeApproval);

    std::optional<std::string> displacedLease;
    state_->withLock([&](State& state) {
        Parked entry{action, executionIsCurrent, confirmation, combined, acquired.id(), false};
        if (auto it = state.pending.find(action.id); it != state.pending.end()) {
            // A resubmission under the same identifier replaces the entry. A
            // lease the replaced entry held is carried over when this one
            // acquired none, else released, so no lease is ever orphaned.
            if (!entry.lease) {
                entry.lease = it->second.lease;
            } else if (it->second.lease != entry.lease) {
                displacedLease = it->second.lease;
            }
        }
        state.pending.insert_or_assign(action.id, std::move(entry));
        for (auto& [key, continuation] : state.subscribers) continuation.yield(action);
    });
    acquired.keep();
    releaseLease(displacedLease);
    record(ActionAuditEvent::requested, request, decision, std::nullopt);
    return ActionSubmission::pending(std::move(action));
}

ActionOutcome ActionBroker::approve(const std::string& id) {
    const Date at = now();
    struct Taken {
        Parked entry;
        bool expired = false;
    };
    auto taken = state_->withLock([&](State& state) -> std::optional<Taken> {
        auto it = state.pending.find(id);
        if (it == state.pending.end()) return std::nullopt;
        Taken out{std::move(it->second), it->second.action.expiresAt <= at};
        state.pending.erase(it);
        return out;
    });
    if (!taken) return blockedOutcome(kNoLongerAvailable);
    Parked& entry = taken->entry;

    if (taken->expired) {
        releaseLease(entry.lease);
        const ActionOutcome outcome = ActionOutcome::expired();
        if (!entry.expiryAudited) record(ActionAuditEvent::expired, entry.action.request, entry.action.decision, outcome);
        return outcome;
    }
    const ExecutionIsCurrent guard = entry.guard ? entry.guard : ExecutionIsCurrent([] { return false; });
    record(ActionAuditEvent::approved, entry.action.request, entry.action.decision, std::nullopt);
    ActionOutcome outcome;
    try {
        outcome = perform(entry.action.request, entry.action.decision, guard, entry.effectContext,
                          entry.controlContext);
    } catch (...) {
        releaseLease(entry.lease);
        throw;
    }
    releaseLease(entry.lease);
    return outcome;
}

ActionOutcome ActionBroker::deny(const std::string& id) {
    auto taken = state_->withLock([&](State& state) -> std::optional<Parked> {
        auto it = state.pending.find(id);
        if (it == state.pending.end()) return std::nullopt;
        Parked out = std::move(it->second);
        state.pending.erase(it);
        return out;
    });
    if (!taken) return blockedOutcome(kNoLongerAvailable);
    releaseLease(taken->lease);
    const ActionOutcome outcome = ActionOutcome::denied();
    record(ActionAuditEvent::denied, taken->action.request, taken->action.decision, outcome);
    return outcome;
}

void ActionBroker::expireOverdue() {
    const Date at = now();
    struct Overdue {
        PendingAction action;
        std::optional<std::string> lease;
    };
    const auto overdue = state_->withLock([&](State& state) {
        std::vector<Overdue> found;
        for (auto& [key, entry] : state.pending) {
            if (entry.expiryAudited || entry.action.expiresAt > at) continue;
            entry.expiryAudited = true;
            found.push_back({entry.action, std::exchange(entry.lease, std::nullopt)});
        }
        return found;
    });
    for (const Overdue& item : overdue) {
        releaseLease(item.lease);
        record(ActionAuditEvent::expired, item.action.request, item.action.decision, ActionOutcome::expired());
    }
}

bool ActionBroker::effectStillApproved(const ActionRequest& request, Decision decision,
                                       const std::string& approvedContext,
                                       const std::optional<std::string>& approvedControl,
                                       std::optional<std::string>* currentControl, bool* controlChanged) {
    const std::optional<std::string> control = collaborators_.confirmationContext(request);
    if (currentControl) *currentControl = control;
    if (decision == Decision::ask && approvedControl && (!control || *control != *approvedControl)) {
        if (controlChanged) *controlChanged = true;
        return false;
    }
    const Decision again =
        collaborators_.classifier.classify(request, combinedContext(approvedContext, control));
    return again != Decision::deny && !(decision == Decision::allow && again != Decision::allow);
}

ActionOutcome ActionBroker::perform(const ActionRequest& request, Decision decision,
                                    const ExecutionIsCurrent& executionIsCurrent, const std::string& approvedContext,
                                    const std::optional<std::string>& approvedControl) {
    if (isStopped(executionIsCurrent)) {
        const ActionOutcome outcome = blockedOutcome(kStoppedBeforeStep);
        record(ActionAuditEvent::cancelled, request, decision, outcome);
        return outcome;
    }
    const auto& resource = collaborators_.guiResource;
    const bool leased = request.guiLeaseID && resource;
    if (leased && !resource->owns(*request.guiLeaseID)) return blockedOutcome(kNoLongerOwnsInput);
    bool controlChanged = false;
    if (!effectStillApproved(request, decision, approvedContext, approvedControl, nullptr, &controlChanged)) {
        return blockedOutcome(controlChanged ? kApprovedControlChanged : kEffectChanged);
    }

    const std::optional<std::uint64_t> permit = leased ? resource->permit(*request.guiLeaseID) : std::nullopt;
    const auto validity = request.localExecutionValidity.check;
    const std::function<bool()> ownsInput = [validity, leased, resource, lease = request.guiLeaseID, permit] {
        if (validity && !validity()) return false;
        if (!leased) return true;
        return permit.has_value() && resource->owns(*lease, *permit);
    };
    const std::function<bool()> validateBeforeEffect = [&, this] {
        if (isStopped(executionIsCurrent)) return false;
        return effectStillApproved(request, decision, approvedContext, approvedControl, nullptr, nullptr);
    };
    TaskLocal<std::function<bool()>>::Binding ownsBinding(MacActuationFence::ownsInput(), ownsInput);
    TaskLocal<std::function<bool()>>::Binding validateBinding(MacActuationFence::validateBeforeEffect(),
                                                              validateBeforeEffect);
    return run(request, decision);
}

ActionOutcome ActionBroker::run(const ActionRequest& request, Decision decision) {
    const std::chrono::nanoseconds started = collaborators_.clock->monotonicNow();
    const auto timing = [&] {
        recordStageTiming(*collaborators_.diagnostics, *collaborators_.clock, "actuator", request.kind, started);
    };
    std::optional<ActionOutcome> outcome;
    std::string failure;
    bool showFailure = false;
    try {
        outcome = collaborators_.executor ? collaborators_.executor(request) : collaborators_.actuator->perform(request);
    } catch (const ActuatorError& error) {
        failure = error.what();
        showFailure = error.errorCase() == ActuatorErrorCase::automationPermissionDenied ||
                      error.errorCase() == ActuatorErrorCase::notTrusted;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "An unknown error occurred.";
    }
    if (outcome) {
        record(ActionAuditEvent::forOutcome(*outcome), request, decision, outcome);
        timing();
        return *outcome;
    }
    record(ActionAuditEvent::failed, request, decision, brokerOutcome(ActionOutcome::Status::failed, failure));
    timing();
    return brokerOutcome(ActionOutcome::Status::failed, showFailure ? failure : request.consumerFailureMessage());
}

void ActionBroker::record(std::string_view event, const ActionRequest& request, Decision decision,
                          const std::optional<ActionOutcome>& outcome) {
    if (!collaborators_.audit) return;
    try {
        collaborators_.audit(actionAuditEntry(event, request, decision, outcome, now()));
    } catch (const std::exception&) {
        // Recording cannot fail the broker's operation: the decision or
        // outcome stands whether or not its entry was stored.
    }
}

void ActionBroker::releaseLease(const std::optional<std::string>& lease) {
    if (lease && collaborators_.guiResource) collaborators_.guiResource->release(*lease);
}

} // namespace vesk::automation
