#pragma once

#include "Automation/Actions/ActionOutcome.h"
#include "Automation/ComputerUse/ComputerUseStep.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "Perception/Observation/ComputerObservation.h"
#include "Perception/Observation/ComputerUseFailureCode.h"
#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::automation {

using perception::ComputerUseFailureCode;
using perception::TaskActionEffect;

/// The published state of one supervised computer-use session. The session
/// controller builds a new one whenever the session changes and hands copies
/// to its subscribers; snapshots live in memory only.
///
/// `failureCode` only ever holds an allowed failure code: construction, every
/// change and decoding pass it through ComputerUseFailureCode::retained, so
/// an unknown code is held as absent. No other field is checked.
///
/// JSON: the ten fields that cannot be absent are written every time and
/// required; the fifteen others only when present ("actionEffects" as an
/// object of step identifiers to effect raw values). Dates are seconds since
/// 2001.
struct ComputerUseSessionSnapshot {
    using ActionEffects = std::map<std::string, TaskActionEffect>;

    std::string id;
    std::optional<std::string> supervisedRequestID;
    std::optional<std::string> supervisedGoalID;
    std::optional<std::string> reconcilesAttemptID;
    std::optional<std::string> readbackOfAttemptID;
    std::optional<bool> navigationOnlyProgress;
    std::optional<bool> reconciledTextEditProgress;
    std::string task;
    ComputerUseSessionStatus status = ComputerUseSessionStatus::observing;
    std::string statusText;
    std::int64_t stepIndex = 0;
    std::int64_t maxSteps = 0;
    std::optional<std::string> pendingActionId;
    std::optional<ComputerUseStep> currentStep;
    std::optional<perception::ComputerObservation> lastObservation;
    std::optional<ActionOutcome> lastOutcome;
    std::optional<ActionVerification> lastVerification;
    std::optional<std::vector<ComputerUseVerifiedEffect>> verifiedEffects;
    std::optional<ActionEffects> actionEffects;
    std::optional<bool> verifiedPlayback;
    bool autoApprovingReversibleSteps = false;
    bool sharingScreenshots = false;
    Date startedAt;
    Date updatedAt;

    /// An empty snapshot, for decoding.
    ComputerUseSessionSnapshot() = default;
    /// The 19 given values; the gate applies to `failureCode`. The other six
    /// fields start absent.
    ComputerUseSessionSnapshot(std::string id, std::string task, ComputerUseSessionStatus status,
                               std::string statusText, std::optional<std::string> failureCode,
                               std::optional<std::string> supervisedRequestID,
                               std::optional<std::string> supervisedGoalID, std::int64_t stepIndex,
                               std::int64_t maxSteps, std::optional<std::string> pendingActionId,
                               std::optional<ComputerUseStep> currentStep,
                               std::optional<perception::ComputerObservation> lastObservation,
                               std::optional<ActionOutcome> lastOutcome,
                               std::optional<ActionVerification> lastVerification,
                               std::optional<std::vector<ComputerUseVerifiedEffect>> verifiedEffects,
                               bool autoApprovingReversibleSteps, bool sharingScreenshots, Date startedAt,
                               Date updatedAt);

    const std::optional<std::string>& failureCode() const noexcept { return failureCode_; }
    /// Stores the code when it is allowed, else absent (never the code held
    /// before).
    void setFailureCode(std::optional<std::string> code) { failureCode_ = ComputerUseFailureCode::retained(code); }

    /// The task attempt result derived from this snapshot: outcome, effect on
    /// the world, failure category and code, proof kind and verified
    /// progress. Computed on every call; never fails.
    kit::TaskAttemptResult executionAttempt() const;

    bool operator==(const ComputerUseSessionSnapshot&) const = default;
    static constexpr auto fields();

private:
    std::optional<std::string> failureCode_;
};

/// "actionEffects": an object whose keys are step identifiers and whose
/// values are effect raw values; an unknown raw value fails the read.
struct ActionEffectsCoder {
    json::Value toJson(const ComputerUseSessionSnapshot::ActionEffects& effects) const;
    ComputerUseSessionSnapshot::ActionEffects fromJson(const json::Value& value) const;
};

constexpr auto ComputerUseSessionSnapshot::fields() {
    using R = ComputerUseSessionSnapshot;
    return json::fieldList(
        json::field("id", &R::id), json::field("supervisedRequestID", &R::supervisedRequestID),
        json::field("supervisedGoalID", &R::supervisedGoalID),
        json::field("reconcilesAttemptID", &R::reconcilesAttemptID),
        json::field("readbackOfAttemptID", &R::readbackOfAttemptID),
        json::field("navigationOnlyProgress", &R::navigationOnlyProgress),
        json::field("reconciledTextEditProgress", &R::reconciledTextEditProgress), json::field("task", &R::task),
        json::field("status", &R::status, kComputerUseSessionStatusCoder), json::field("statusText", &R::statusText),
        json::field("failureCode", &R::failureCode_), json::field("stepIndex", &R::stepIndex),
        json::field("maxSteps", &R::maxSteps), json::field("pendingActionId", &R::pendingActionId),
        json::field("currentStep", &R::currentStep), json::field("lastObservation", &R::lastObservation),
        json::field("lastOutcome", &R::lastOutcome), json::field("lastVerification", &R::lastVerification),
        json::field("verifiedEffects", &R::verifiedEffects),
        json::field("actionEffects", &R::actionEffects, ActionEffectsCoder{}),
        json::field("verifiedPlayback", &R::verifiedPlayback),
        json::field("autoApprovingReversibleSteps", &R::autoApprovingReversibleSteps),
        json::field("sharingScreenshots", &R::sharingScreenshots),
        json::field("startedAt", &R::startedAt, json::ReferenceSecondsCoder{}),
        json::field("updatedAt", &R::updatedAt, json::ReferenceSecondsCoder{}));
}

void to_json(nlohmann::json& j, const ComputerUseSessionSnapshot& value);
/// Decoding passes "failureCode" through the same gate, so every snapshot in
/// memory keeps the invariant.
void from_json(const nlohmann::json& j, ComputerUseSessionSnapshot& value);

} // namespace vesk::automation
