#include "Automation/ComputerUse/ComputerUseSessionSnapshot.h"

#include "Base/Json/Coding.h"
#include "Base/tests/Json/RecordCodingChecks.h"

#include <gtest/gtest.h>

namespace vesk::automation {
namespace {

using json::parse;
using json::Value;
using Attempt = kit::TaskAttemptResult;
using Status = ComputerUseSessionStatus;
using VStatus = ActionVerification::Status;
using Method = ActionVerification::Method;

ComputerUseSessionSnapshot snapshot(Status status, std::optional<std::string> failureCode = std::nullopt,
                                    std::int64_t stepIndex = 0) {
    return ComputerUseSessionSnapshot("S-1", "Open the report", status, "Looking at the current Mac state...",
                                      std::move(failureCode), std::nullopt, std::nullopt, stepIndex, 12, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                      false, Date::fromReferenceSeconds(10), Date::fromReferenceSeconds(20));
}

ActionVerification verification(VStatus status, Method method) {
    return ActionVerification{status, method, "Checked.", "step-1", std::nullopt, "obs-2", std::nullopt};
}

ComputerUseStep step(ActionKind kind) {
    return ComputerUseStep{"step-1", "S-1", 1,
                           ActionRequest(kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         ActionAuthorization::userRequestedTask, std::string("A-1")),
                           "The report is open", std::nullopt};
}

TEST(ComputerUseRecords, StatusesAndTheirTerminality) {
    for (Status s : {Status::observing, Status::planning, Status::awaitingApproval, Status::acting, Status::verifying}) {
        EXPECT_FALSE(isTerminal(s));
    }
    for (Status s : {Status::completed, Status::blocked, Status::stopped, Status::failed}) EXPECT_TRUE(isTerminal(s));
    EXPECT_FALSE(computerUseSessionStatusFromString("Completed"));
    EXPECT_EQ(computerUseSessionStatusFromString("awaitingApproval"), Status::awaitingApproval);
}

TEST(ComputerUseRecords, StepsVerificationsAndEffectsCode) {
    const ComputerUseStep s = step(ActionKind::click);
    EXPECT_FALSE(Value(s).contains("observationId"));
    Value withNull = Value(s);
    withNull["observationId"] = nullptr;
    EXPECT_EQ(json::decode<ComputerUseStep>(withNull), s);

    ActionVerification v = verification(VStatus::succeeded, Method::observationMatch);
    ActionVerification explicitFalse = v;
    explicitFalse.navigationOnly = false;
    EXPECT_EQ(Value(explicitFalse).at("navigationOnly"), false);
    EXPECT_FALSE(Value(v).contains("navigationOnly"));
    EXPECT_NE(explicitFalse, v);
    ActionVerification otherDetail = v;
    otherDetail.detail = "Different.";
    EXPECT_NE(otherDetail, v);
    using json::testing::opt;
    using json::testing::req;
    v.beforeObservationId = "obs-1";
    v.navigationOnly = true;
    json::testing::expectKeyRules(v, {req("status"), req("method"), req("detail"), req("stepId"),
                                      opt("beforeObservationId"), req("afterObservationId"), opt("navigationOnly")});
    Value badStatus = Value(v);
    badStatus["status"] = "Succeeded";
    EXPECT_THROW((void)json::decode<ActionVerification>(badStatus), json::JsonError);

    const ComputerUseVerifiedEffect effect{"A-1", ActionKind::revealURL, "obs-2", "The page is open."};
    EXPECT_EQ(json::write(Value(effect)),
              R"({"actionID":"A-1","kind":"revealURL","observationID":"obs-2","resultText":"The page is open."})");
    EXPECT_THROW((void)json::decode<ComputerUseVerifiedEffect>(parse(
                     R"({"actionId":"A-1","kind":"revealURL","observationID":"o","resultText":"r"})")),
                 json::JsonError);
}

TEST(ComputerUseSessionSnapshot, KeepsOnlyAllowedFailureCodes) {
    EXPECT_FALSE(snapshot(Status::failed, "made_up").failureCode());
    ComputerUseSessionSnapshot s = snapshot(Status::failed, "source_url_changed");
    EXPECT_EQ(s.failureCode(), "source_url_changed");
    s.setFailureCode("Source_url_changed");
    EXPECT_FALSE(s.failureCode());

    EXPECT_FALSE(s.reconcilesAttemptID || s.readbackOfAttemptID || s.navigationOnlyProgress ||
                 s.reconciledTextEditProgress || s.actionEffects || s.verifiedPlayback);

    // Decoding passes the code through the same gate.
    Value coded = Value(snapshot(Status::failed));
    coded["failureCode"] = "not_a_code";
    EXPECT_FALSE(json::decode<ComputerUseSessionSnapshot>(coded).failureCode());
    coded["failureCode"] = "cancelled";
    EXPECT_EQ(json::decode<ComputerUseSessionSnapshot>(coded).failureCode(), "cancelled");
}

TEST(ComputerUseSessionSnapshot, CodingKeepsAbsentApartFromEmpty) {
    const ComputerUseSessionSnapshot bare = snapshot(Status::observing);
    EXPECT_EQ(json::write(Value(bare)),
              R"({"autoApprovingReversibleSteps":false,"id":"S-1","maxSteps":12,"sharingScreenshots":false,)"
              R"("startedAt":10,"status":"observing","statusText":"Looking at the current Mac state...",)"
              R"("stepIndex":0,"task":"Open the report","updatedAt":20})");
    EXPECT_EQ(json::decode<ComputerUseSessionSnapshot>(Value(bare)), bare);

    ComputerUseSessionSnapshot full = snapshot(Status::completed, "cancelled", 2);
    full.supervisedRequestID = "R";
    full.supervisedGoalID = "G";
    full.reconcilesAttemptID = "X";
    full.readbackOfAttemptID = "Y";
    full.navigationOnlyProgress = false;
    full.reconciledTextEditProgress = true;
    full.pendingActionId = "A-1";
    full.currentStep = step(ActionKind::click);
    full.lastObservation = perception::ComputerObservation{};
    full.lastObservation->id = "obs-2";
    full.lastOutcome = ActionOutcome::sent("Checking the result\u2026");
    full.lastVerification = verification(VStatus::succeeded, Method::localProof);
    full.verifiedEffects = std::vector<ComputerUseVerifiedEffect>{};
    full.actionEffects = ComputerUseSessionSnapshot::ActionEffects{{"step-1", TaskActionEffect::verified}};
    full.verifiedPlayback = false;
    EXPECT_EQ(json::decode<ComputerUseSessionSnapshot>(Value(full)), full);
    EXPECT_EQ(Value(full).at("actionEffects"), parse(R"({"step-1":"verified"})"));

    using json::testing::opt;
    using json::testing::req;
    json::testing::expectKeyRules(
        full, {req("id"), opt("supervisedRequestID"), opt("supervisedGoalID"), opt("reconcilesAttemptID"),
               opt("readbackOfAttemptID"), opt("navigationOnlyProgress"), opt("reconciledTextEditProgress"),
               req("task"), req("status"), req("statusText"), opt("failureCode"), req("stepIndex"),
               req("maxSteps"), opt("pendingActionId"), opt("currentStep"), opt("lastObservation"),
               opt("lastOutcome"), opt("lastVerification"), opt("verifiedEffects"), opt("actionEffects"),
               opt("verifiedPlayback"), req("autoApprovingReversibleSteps"), req("sharingScreenshots"),
               req("startedAt"), req("updatedAt")});

    Value empties = Value(bare);
    empties["actionEffects"] = Value::object();
    empties["verifiedEffects"] = Value::array();
    const auto withEmpties = json::decode<ComputerUseSessionSnapshot>(empties);
    EXPECT_NE(withEmpties, bare);
    EXPECT_TRUE(withEmpties.actionEffects->empty());
    Value badEffect = Value(full);
    badEffect["actionEffects"] = parse(R"({"step-1":"Verified"})");
    EXPECT_THROW((void)json::decode<ComputerUseSessionSnapshot>(badEffect), json::JsonError);

    ComputerUseSessionSnapshot later = bare;
    later.updatedAt = Date::fromReferenceSeconds(21);
    EXPECT_NE(later, bare);
}

struct AttemptCase {
    std::string name;
    ComputerUseSessionSnapshot snapshot;
    Attempt::Outcome outcome;
    Attempt::Effect effect;
    std::optional<Attempt::Failure> failure;
    std::optional<std::string> proofKind;
    std::optional<Attempt::VerifiedProgress> progress = std::nullopt;
};

TEST(ComputerUseSessionSnapshot, ExecutionAttemptsFromStepOutcomes) {
    using O = Attempt::Outcome;
    using E = Attempt::Effect;
    using F = Attempt::Failure;
    std::vector<AttemptCase> cases;
    const auto add = [&](std::string name, auto change, O outcome, E effect, std::optional<F> failure,
                         std::optional<std::string> proof = std::nullopt,
                         std::optional<Attempt::VerifiedProgress> progress = std::nullopt) {
        ComputerUseSessionSnapshot s = snapshot(Status::completed);
        change(s);
        cases.push_back({std::move(name), std::move(s), outcome, effect, failure, std::move(proof), progress});
    };
    add("matched", [](auto& s) { s.lastVerification = verification(VStatus::succeeded, Method::observationMatch); },
        O::verified, E::verified, std::nullopt, "observationMatch");
    add("delta only", [](auto& s) { s.lastVerification = verification(VStatus::succeeded, Method::observationDelta); },
        O::blocked, E::verified, F::verificationUnavailable);
    add("verified and unconfirmed",
        [](auto& s) {
            s.lastVerification = verification(VStatus::succeeded, Method::localProof);
            s.actionEffects = ComputerUseSessionSnapshot::ActionEffects{{"a", TaskActionEffect::verified},
                                                                        {"b", TaskActionEffect::sentUnconfirmed}};
        },
        O::verified, E::sentUnconfirmed, std::nullopt);
    add("already satisfied",
        [](auto& s) {
            s.status = Status::acting;
            s.actionEffects = ComputerUseSessionSnapshot::ActionEffects{{"a", TaskActionEffect::alreadySatisfied}};
        },
        O::running, E::verified, F::unknown);
    add("playback", [](auto& s) { s.verifiedPlayback = true; }, O::verified, E::verified, std::nullopt, "playback");
    add("steps without effects recorded",
        [](auto& s) {
            s.status = Status::acting;
            s.stepIndex = 3;
        },
        O::running, E::sentUnconfirmed, F::verificationUnavailable);
    add("steps with an empty effects map",
        [](auto& s) {
            s.status = Status::acting;
            s.stepIndex = 3;
            s.actionEffects = ComputerUseSessionSnapshot::ActionEffects{};
        },
        O::running, E::notDispatched, F::unknown);
    add("no input delivered",
        [](auto& s) {
            s.status = Status::failed;
            s.lastOutcome = ActionOutcome::noEffectFailure("No input was delivered.");
            s.actionEffects = ComputerUseSessionSnapshot::ActionEffects{};
        },
        O::failed, E::notDispatched, F::unknown);
    add("input delivered",
        [](auto& s) {
            s.status = Status::failed;
            s.lastOutcome = ActionOutcome::executed("Done.");
        },
        O::failed, E::sentUnconfirmed, F::verificationUnavailable);
    add("waiting",
        [](auto& s) {
            s.status = Status::failed;
            s.lastOutcome = ActionOutcome::executed("Waited.");
            s.currentStep = step(ActionKind::wait);
            s.actionEffects = ComputerUseSessionSnapshot::ActionEffects{};
        },
        O::failed, E::notDispatched, F::unknown);
    add("denied outcome",
        [](auto& s) {
            s.status = Status::blocked;
            s.lastOutcome = ActionOutcome::denied();
        },
        O::blocked, E::notDispatched, F::unknown);
    add("stopped by the user",
        [](auto& s) {
            s.status = Status::stopped;
            s.setFailureCode("cancelled");
        },
        O::cancelled, E::notDispatched, F::unknown);
    add("changed source", [](auto& s) { s.status = Status::failed; s.setFailureCode("source_url_changed"); },
        O::failed, E::notDispatched, F::targetChanged);
    add("changed source after navigation",
        [](auto& s) {
            s.status = Status::failed;
            s.setFailureCode("source_url_changed");
            s.verifiedEffects = std::vector<ComputerUseVerifiedEffect>{{"A", ActionKind::revealURL, "o", "Opened."}};
            s.navigationOnlyProgress = true;
        },
        O::failed, E::verified, F::targetRejected, std::nullopt, Attempt::VerifiedProgress::navigationOnly);
    add("browser url unavailable", [](auto& s) { s.status = Status::failed; s.setFailureCode("browser_url_unavailable"); },
        O::failed, E::notDispatched, F::targetUnavailable);
    add("fixed category", [](auto& s) { s.status = Status::blocked; s.setFailureCode("secure_input"); },
        O::blocked, E::notDispatched, F::privacyDenied);
    add("reconciled edits",
        [](auto& s) {
            s.status = Status::acting;
            s.verifiedEffects = std::vector<ComputerUseVerifiedEffect>{{"A", ActionKind::typeText, "o", "Typed."}};
            s.reconciledTextEditProgress = true;
            s.navigationOnlyProgress = true;
            s.reconcilesAttemptID = "P";
            s.readbackOfAttemptID = "P";
        },
        O::running, E::verified, F::unknown, std::nullopt, Attempt::VerifiedProgress::reconciledTextEdits);
    add("different attempts",
        [](auto& s) {
            s.status = Status::acting;
            s.verifiedEffects = std::vector<ComputerUseVerifiedEffect>{{"A", ActionKind::typeText, "o", "Typed."}};
            s.reconciledTextEditProgress = true;
            s.reconcilesAttemptID = "P";
            s.readbackOfAttemptID = "Q";
        },
        O::running, E::verified, F::unknown);

    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt attempt = c.snapshot.executionAttempt();
        EXPECT_EQ(attempt.outcome, c.outcome);
        EXPECT_EQ(attempt.effect, c.effect);
        EXPECT_EQ(attempt.failure, c.failure);
        EXPECT_EQ(attempt.proofKind, c.proofKind);
        EXPECT_EQ(attempt.verifiedProgress, c.progress);
        EXPECT_EQ(attempt.id, "S-1");
        EXPECT_EQ(attempt.controllerID, "S-1");
        EXPECT_EQ(attempt.adapter, "computer_use");
        EXPECT_EQ(attempt.failureCode, c.snapshot.failureCode());
        EXPECT_EQ(attempt.reconcilesAttemptID, c.snapshot.reconcilesAttemptID);
    }
    const Attempt goal = cases.front().snapshot.executionAttempt();
    EXPECT_TRUE(goal.verifiesGoal());
}

} // namespace
} // namespace vesk::automation
