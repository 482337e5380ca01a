#include "Automation/Actuator/ActuatorError.h"
#include "Automation/Actuator/MacActuationFence.h"
#include "Automation/Broker/ActionAudit.h"
#include "Automation/Broker/ActionBroker.h"

#include "Base/Json/Coding.h"
#include "Base/Time/ManualClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace vesk::automation {
namespace {

using Kind = ActionSubmission::Kind;
using Status = ActionOutcome::Status;

constexpr const char* kAnotherTask =
    "Another screen task is still active. Finish or stop it before controlling the screen.";

/// Records what the broker asks of it; answers with scripted texts.
class FakeActuator : public Actuator {
public:
    std::optional<std::string> control;
    /// Answers taken one per call before `control` is used.
    mutable std::deque<std::optional<std::string>> controls;
    std::function<ActionOutcome(const ActionRequest&)> onPerform = [](const ActionRequest&) {
        return ActionOutcome::executed("Done.");
    };
    std::vector<ActionRequest> performed;
    std::vector<ActionRequest> previewed;

    ActionOutcome perform(const ActionRequest& request) override {
        performed.push_back(request);
        return onPerform(request);
    }
    void preview(const ActionRequest& request) override { previewed.push_back(request); }
    std::optional<std::string> confirmationContext(const ActionRequest&) const override {
        if (controls.empty()) return control;
        std::optional<std::string> next = controls.front();
        controls.pop_front();
        return next;
    }
};

class ActionBrokerTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1700000000));
    std::shared_ptr<FakeActuator> actuator = std::make_shared<FakeActuator>();
    std::shared_ptr<GUIExecutionResource> lease = std::make_shared<GUIExecutionResource>();
    std::shared_ptr<kit::DeveloperDiagnostics> diagnostics =
        std::make_shared<kit::DeveloperDiagnostics>(50, [] { return true; });
    std::mutex auditLock;
    std::vector<kit::AuditLogEntry> audited;
    int preflights = 0;
    bool permitted = true;

    std::unique_ptr<ActionBroker> makeBroker(ActionBroker::Executor executor = {}) {
        ActionBroker::Collaborators c;
        c.permissionPreflight = [this](const ActionRequest&) {
            ++preflights;
            return permitted;
        };
        c.actuator = actuator;
        c.audit = [this](const kit::AuditLogEntry& entry) {
            std::lock_guard guard(auditLock);
            audited.push_back(entry);
        };
        c.executor = std::move(executor);
        c.expirySeconds = 120;
        c.guiResource = lease;
        c.clock = clock;
        c.diagnostics = diagnostics;
        return std::make_unique<ActionBroker>(std::move(c));
    }

    std::vector<std::string> events() {
        std::lock_guard guard(auditLock);
        std::vector<std::string> names;
        for (const auto& entry : audited) names.push_back(entry.event);
        return names;
    }

    json::Value detailOf(std::size_t index) {
        std::lock_guard guard(auditLock);
        return json::parse(*audited.at(index).detail);
    }
};

ActionRequest click(std::string title, ActionAuthorization authorization = ActionAuthorization::userRequestedTask) {
    UIElementTarget target;
    target.role = "AXButton";
    target.title = std::move(title);
    return ActionRequest(ActionKind::click, target, std::nullopt, std::nullopt, std::nullopt, authorization);
}

ActionRequest ofKind(ActionKind kind, std::optional<std::string> text) {
    return ActionRequest(kind, std::nullopt, std::move(text), std::nullopt, std::nullopt,
                         ActionAuthorization::requiresApproval);
}

TEST_F(ActionBrokerTest, AnAllowedRequestRunsAtOnceUnderAFreshLeaseWithTheFenceBound) {
    auto broker = makeBroker();
    bool ownedDuringRun = false;
    std::optional<std::string> leaseDuringRun;
    actuator->onPerform = [&](const ActionRequest& request) {
        leaseDuringRun = request.guiLeaseID;
        const auto owns = MacActuationFence::ownsInput().get();
        ownedDuringRun = owns && owns() && MacActuationFence::validateBeforeEffect().get()();
        return ActionOutcome::sent("Clicked. Checking the result\u2026");
    };
    const ActionRequest request = click("Open");
    const ActionSubmission submission = broker->submit(request, std::nullopt);
    ASSERT_EQ(submission.kind, Kind::executed);
    EXPECT_EQ(submission.outcome->status, Status::sent);
    EXPECT_TRUE(ownedDuringRun);
    ASSERT_TRUE(leaseDuringRun);
    EXPECT_FALSE(lease->owns(*leaseDuringRun));  // released afterwards
    EXPECT_FALSE(request.guiLeaseID);            // the caller's request is untouched
    EXPECT_EQ(events(), (std::vector<std::string>{"action_auto_approved", "action_sent"}));
    EXPECT_EQ(detailOf(0).dump(), R"({"actionId":")" + request.id +
                                      R"(","decision":"allow","kind":"click","summary":"Click button )" "\u201COpen\u201D" R"(",)"
                                      R"("targetRole":"AXButton","targetTitle":"Open"})");
}

TEST_F(ActionBrokerTest, AuditDetailsNameTheRequestDecisionAndOutcome) {
    ActionRequest request = click("Open");
    request.target->appBundleId.reset();
    const AuditDetail requested(request, ActionClassifier::Decision::ask, std::nullopt);
    EXPECT_EQ(requested.encoded(), R"({"actionId":")" + request.id +
                                       R"(","decision":"ask","kind":"click","summary":"Click button )" "\u201COpen\u201D" R"(",)"
                                       R"("targetRole":"AXButton","targetTitle":"Open"})");
}

TEST_F(ActionBrokerTest, NonGUIRequestsNeverTouchTheLease) {
    auto broker = makeBroker([](const ActionRequest&) { return ActionOutcome::executed("Ran."); });
    ASSERT_TRUE(lease->acquire("other"));
    EXPECT_EQ(broker->submit(ofKind(ActionKind::wait, "1"), std::nullopt).kind, Kind::executed);
    EXPECT_EQ(broker->submit(ofKind(ActionKind::runShell, "ls"), std::nullopt).kind, Kind::pending);
    EXPECT_EQ(broker->submit(ofKind(ActionKind::applyFileChanges, std::nullopt), std::nullopt).kind, Kind::pending);
    EXPECT_TRUE(lease->owns("other", 1));
}

TEST_F(ActionBrokerTest, AGUIRequestIsRefusedWhileAnotherOwnerHoldsTheLease) {
    auto broker = makeBroker();
    ASSERT_TRUE(lease->acquire("other"));
    const ActionSubmission refused = broker->submit(click("Open"), std::nullopt);
    EXPECT_EQ(refused, ActionSubmission::blocked(ActionOutcome::blocked(kAnotherTask)));
    EXPECT_EQ(preflights, 0);
    EXPECT_TRUE(events().empty());

    ActionRequest named = click("Open");
    named.guiLeaseID = "other";
    EXPECT_EQ(broker->submit(named, std::nullopt).kind, Kind::executed);
    EXPECT_TRUE(lease->owns("other", 1));  // nothing acquired, nothing released
}

TEST_F(ActionBrokerTest, RefusalsBeforeClassificationAreNotAudited) {
    auto broker = makeBroker();
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt, [] { return false; }).outcome->detail,
              "The task was stopped before this step ran.");
    permitted = false;
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).outcome->detail,
              "Tavren needs Accessibility access to use your apps. Nothing was done.");
    permitted = true;
    int asked = 0;
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt, [&] { return ++asked < 2; }).outcome->detail,
              "The task was stopped while waiting for permission. Nothing was done.");
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(lease->acquire("free again"));
}

TEST_F(ActionBrokerTest, TheObservedControlMustNameTheTarget) {
    auto broker = makeBroker();
    const std::string differs = "The observed control differs from the proposed target. Read the screen again.";
    actuator->control = "AXButton Send";
    EXPECT_EQ(broker->submit(click("Archive"), std::nullopt).outcome->detail, differs);
    actuator->control = "AXButton";
    EXPECT_EQ(broker->submit(click("Archive"), std::nullopt).kind, Kind::executed);
    actuator->control = "AXButton archive";
    EXPECT_EQ(broker->submit(click("Archive"), std::nullopt).kind, Kind::executed);
}

TEST_F(ActionBrokerTest, ADeniedRequestIsBlockedAndAudited) {
    auto broker = makeBroker();
    const ActionSubmission submission = broker->submit(ofKind(ActionKind::runShell, "sudo rm -rf /tmp/x"),
                                                       std::nullopt);
    EXPECT_EQ(submission, ActionSubmission::blocked(ActionOutcome::blocked("Blocked by the local safety policy.")));
    EXPECT_EQ(events(), std::vector<std::string>{"action_blocked"});
    const json::Value detail = detailOf(0);
    EXPECT_EQ(detail.at("decision"), "deny");
    EXPECT_EQ(detail.at("outcome"), "blocked");
    EXPECT_EQ(json::write(json::Value(detail.at("summary"))), R"("Run command: sudo rm -rf \/tmp\/x")");
}

TEST_F(ActionBrokerTest, AParkedRequestKeepsItsLeaseUntilApproved) {
    auto broker = makeBroker();
    actuator->control = "AXButton Delete";
    const ActionSubmission parked = broker->submit(click("Delete"), std::string("Mail window"));
    ASSERT_EQ(parked.kind, Kind::pending);
    const PendingAction& action = *parked.pendingAction;
    EXPECT_EQ(action.decision, ActionClassifier::Decision::ask);
    EXPECT_EQ(action.expiresAt, action.createdAt.addingTimeInterval(120));
    EXPECT_EQ(action.request.approvalDetail, "Observed effect context: Mail window  Delete");
    ASSERT_TRUE(action.request.guiLeaseID);
    EXPECT_TRUE(lease->owns(*action.request.guiLeaseID));
    EXPECT_EQ(actuator->previewed.size(), 1u);

    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).outcome->detail, kAnotherTask);

    const ActionOutcome outcome = broker->approve(action.id);
    EXPECT_EQ(outcome, ActionOutcome::executed("Done."));
    EXPECT_EQ(actuator->performed.back().approvalDetail, action.request.approvalDetail);
    EXPECT_FALSE(lease->owns(*action.request.guiLeaseID));
    EXPECT_EQ(broker->approve(action.id), ActionOutcome::blocked("Action request is no longer available."));
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_approved", "action_executed"}));
    EXPECT_FALSE(detailOf(0).contains("outcome"));
    EXPECT_FALSE(detailOf(0).contains("detail"));
}

TEST_F(ActionBrokerTest, TheObservedContextReplacesTheApprovalDetailOnlyForAsk) {
    auto broker = makeBroker();
    ActionRequest request = click("Delete");
    request.approvalDetail = "caller's detail";
    const PendingAction kept = *broker->submit(request, std::nullopt).pendingAction;
    EXPECT_EQ(kept.request.approvalDetail, "caller's detail");
    broker->deny(kept.id);

    request = click("Delete");
    request.guiLeaseID = "mine";
    ASSERT_TRUE(lease->acquire("mine"));
    const std::string context(1000, 'c');
    EXPECT_EQ(broker->submit(request, context).pendingAction->request.approvalDetail,
              "Observed effect context: " + context.substr(0, 800));
    // An allowed request that may not run unasked keeps the caller's detail.
    const PendingAction shell = *broker->submit(ofKind(ActionKind::runShell, "pwd"), context).pendingAction;
    EXPECT_EQ(shell.decision, ActionClassifier::Decision::allow);
    EXPECT_FALSE(shell.request.approvalDetail);
}

TEST_F(ActionBrokerTest, ApprovalAtTheExpiryInstantReportsExpiry) {
    auto broker = makeBroker();
    const PendingAction action = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    clock->advance(std::chrono::seconds(120));
    EXPECT_EQ(broker->approve(action.id), ActionOutcome::expired());
    EXPECT_TRUE(actuator->performed.empty());
    EXPECT_FALSE(lease->owns(*action.request.guiLeaseID));
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_expired"}));
    EXPECT_EQ(detailOf(1).at("outcome"), "expired");
    EXPECT_EQ(detailOf(1).at("detail"), "The approval request expired.");
}

TEST_F(ActionBrokerTest, AnExpiredRequestGivesItsLeaseBackAndStillAnswersExpired) {
    auto broker = makeBroker();
    const PendingAction lost = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    clock->advance(std::chrono::seconds(121));

    // The approval card was lost: the next GUI request is not held up by it.
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).kind, Kind::executed);
    EXPECT_FALSE(lease->owns(*lost.request.guiLeaseID));
    broker->expireOverdue();  // already recorded: not audited twice

    EXPECT_EQ(broker->approve(lost.id), ActionOutcome::expired());
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_expired", "action_auto_approved",
                                                  "action_executed"}));
}

TEST_F(ActionBrokerTest, ExpireOverdueLeavesTheEntryForALateDenial) {
    auto broker = makeBroker();
    const PendingAction action = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    clock->advance(std::chrono::seconds(119));
    broker->expireOverdue();
    EXPECT_TRUE(lease->owns(*action.request.guiLeaseID));
    clock->advance(std::chrono::seconds(1));
    broker->expireOverdue();
    EXPECT_FALSE(lease->owns(*action.request.guiLeaseID));
    EXPECT_EQ(broker->deny(action.id), ActionOutcome::denied());
    EXPECT_EQ(broker->deny(action.id), ActionOutcome::blocked("Action request is no longer available."));
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_expired", "action_denied"}));
}

TEST_F(ActionBrokerTest, AResubmissionUnderTheSameIdentifierKeepsTheParkedLeaseReleasable) {
    auto broker = makeBroker();
    const PendingAction first = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    const std::string heldLease = *first.request.guiLeaseID;
    const PendingAction again = *broker->submit(first.request, std::nullopt).pendingAction;
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(broker->deny(first.id), ActionOutcome::denied());
    EXPECT_FALSE(lease->owns(heldLease));
}

TEST_F(ActionBrokerTest, DenialReleasesTheLeaseAndIsAudited) {
    auto broker = makeBroker();
    const PendingAction action = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    EXPECT_EQ(broker->deny(action.id), ActionOutcome::denied());
    EXPECT_FALSE(lease->owns(*action.request.guiLeaseID));
    EXPECT_EQ(broker->approve(action.id), ActionOutcome::blocked("Action request is no longer available."));
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_denied"}));
    EXPECT_EQ(detailOf(1).at("outcome"), "denied");
}

TEST_F(ActionBrokerTest, ApprovalRechecksTheControlAndTheEffect) {
    auto broker = makeBroker();
    actuator->control = "AXButton Delete";
    const PendingAction changed = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    actuator->control = "AXButton Delete all";
    EXPECT_EQ(broker->approve(changed.id),
              ActionOutcome::blocked("The approved control changed. Read the screen and approve the exact effect "
                                     "again."));
    EXPECT_TRUE(actuator->performed.empty());

    // The same control at approval: an approved request runs even though the
    // policy would still ask.
    actuator->control = "AXButton Delete";
    const PendingAction same = *broker->submit(click("Delete"), std::nullopt).pendingAction;
    EXPECT_EQ(broker->approve(same.id), ActionOutcome::executed("Done."));

    // Allowed at submission, but the control read just before the run names
    // a consequential effect: an allowed request must still be allowed.
    actuator->controls = {std::string("Open"), std::string("Open and delete everything")};
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).outcome,
              ActionOutcome::blocked("The target effect changed. A fresh exact approval is required."));
    EXPECT_EQ(actuator->performed.size(), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{"action_requested", "action_approved", "action_requested",
                                                  "action_approved", "action_executed", "action_auto_approved"}));
}

TEST_F(ActionBrokerTest, ExecutorErrorsBecomeFailedOutcomes) {
    std::function<ActionOutcome(const ActionRequest&)> behaviour;
    auto broker = makeBroker([&](const ActionRequest& r) { return behaviour(r); });
    behaviour = [](const ActionRequest&) -> ActionOutcome { throw std::runtime_error("disk on fire"); };
    ActionRequest request = click("Open");
    EXPECT_EQ(broker->submit(request, std::nullopt).outcome, ActionOutcome::failed("I couldn't use that control."));
    EXPECT_EQ(detailOf(1).at("detail"), "disk on fire");
    EXPECT_EQ(events().back(), "action_failed");

    behaviour = [](const ActionRequest&) -> ActionOutcome { throw ActuatorError::notTrusted(); };
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).outcome->detail,
              std::string(ActuatorError::notTrusted().what()));

    const auto timings = diagnostics->snapshot(kit::DeveloperTraceStage::action, 10);
    ASSERT_EQ(timings.size(), 2u);
    EXPECT_EQ(timings[0].title(), "Action phase timing");
}

TEST_F(ActionBrokerTest, AnAllowedRequestThatStoppedIsReportedAsPerformed) {
    auto broker = makeBroker();
    int asked = 0;
    const ActionSubmission submission = broker->submit(click("Open"), std::nullopt, [&] { return ++asked < 3; });
    ASSERT_EQ(submission.kind, Kind::executed);
    EXPECT_EQ(submission.outcome, ActionOutcome::blocked("The task was stopped before this step ran."));
    EXPECT_EQ(events(), (std::vector<std::string>{"action_auto_approved", "action_cancelled"}));
}

TEST_F(ActionBrokerTest, LosingTheLeaseDuringTheRunClosesTheFence) {
    auto broker = makeBroker();
    bool ownedAfterRenewal = true;
    actuator->onPerform = [&](const ActionRequest& request) {
        lease->renew(*request.guiLeaseID);
        ownedAfterRenewal = MacActuationFence::ownsInput().get()();
        return ActionOutcome::failed("No input was delivered.");
    };
    EXPECT_EQ(broker->submit(click("Open"), std::nullopt).outcome->status, Status::failed);
    EXPECT_FALSE(ownedAfterRenewal);
}

TEST_F(ActionBrokerTest, PasswordTextNeverReachesTheAudit) {
    auto broker = makeBroker();
    UIElementTarget field;
    field.role = "AXSecureTextField";
    field.title = "Password";
    const ActionRequest typing(ActionKind::typeText, field, std::string("hunter2"), std::nullopt, std::nullopt,
                               ActionAuthorization::userRequestedTask);
    const PendingAction action = *broker->submit(typing, std::nullopt).pendingAction;
    broker->approve(action.id);
    std::lock_guard guard(auditLock);
    ASSERT_EQ(audited.size(), 3u);
    for (const auto& entry : audited) {
        EXPECT_EQ(entry.detail->find("hunter2"), std::string::npos) << *entry.detail;
        EXPECT_NE(entry.detail->find("[hidden secure text]"), std::string::npos);
    }
}

TEST_F(ActionBrokerTest, SubscribersReceiveParkedRequestsOldestFirstThenNewOnes) {
    auto broker = makeBroker();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(broker->submit(ofKind(ActionKind::runShell, "cmd" + std::to_string(i)), std::nullopt)
                          .pendingAction->id);
        clock->advance(std::chrono::seconds(1));
    }
    AsyncStream<PendingAction> stream = broker->pendingActions();
    for (const std::string& id : ids) EXPECT_EQ(stream.next()->id, id);
    const std::string later = broker->submit(ofKind(ActionKind::runShell, "later"), std::nullopt).pendingAction->id;
    EXPECT_EQ(stream.next()->id, later);
    broker->approve(later);  // nothing is published when a request leaves
    broker.reset();
    EXPECT_FALSE(stream.next());
}

TEST_F(ActionBrokerTest, StageTimingIsNeverNegative) {
    ManualClock fixed(Date::fromUnixSeconds(1700000000));
    recordStageTiming(*diagnostics, fixed, "actuator", ActionKind::click, std::chrono::seconds(5));
    const auto events = diagnostics->snapshot(std::nullopt, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].metrics().at("elapsed_ms"), 0);
}

} // namespace
} // namespace vesk::automation
