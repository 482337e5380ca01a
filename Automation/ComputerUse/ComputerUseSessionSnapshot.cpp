#include "Automation/ComputerUse/ComputerUseSessionSnapshot.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <algorithm>
#include <utility>

namespace vesk::automation {

namespace {

using Attempt = kit::TaskAttemptResult;
using Method = ActionVerification::Method;

/// Whether verification proved the session: playback verified, or the last
/// verification succeeded by a match or a local proof.
bool isProven(const ComputerUseSessionSnapshot& s) {
    if (s.verifiedPlayback == true) return true;
    const auto& v = s.lastVerification;
    return v && v->status == ActionVerification::Status::succeeded &&
           (v->method == Method::observationMatch || v->method == Method::localProof);
}

Attempt::Outcome outcomeOf(const ComputerUseSessionSnapshot& s, bool proven) {
    switch (s.status) {
    case ComputerUseSessionStatus::completed: return proven ? Attempt::Outcome::verified : Attempt::Outcome::blocked;
    case ComputerUseSessionStatus::blocked: return Attempt::Outcome::blocked;
    case ComputerUseSessionStatus::stopped: return Attempt::Outcome::cancelled;
    case ComputerUseSessionStatus::failed: return Attempt::Outcome::failed;
    default: return Attempt::Outcome::running;
    }
}

Attempt::Effect effectOf(const ComputerUseSessionSnapshot& s) {
    const auto hasEffect = [&](TaskActionEffect wanted) {
        return s.actionEffects && std::any_of(s.actionEffects->begin(), s.actionEffects->end(),
                                              [&](const auto& entry) { return entry.second == wanted; });
    };
    if (hasEffect(TaskActionEffect::sentUnconfirmed)) return Attempt::Effect::sentUnconfirmed;
    if (hasEffect(TaskActionEffect::verified) || hasEffect(TaskActionEffect::alreadySatisfied)) {
        return Attempt::Effect::verified;
    }
    if (s.verifiedEffects && !s.verifiedEffects->empty()) return Attempt::Effect::verified;
    if (s.verifiedPlayback == true) return Attempt::Effect::verified;
    const bool notWaiting = !s.currentStep || s.currentStep->request.kind != ActionKind::wait;
    if (s.status == ComputerUseSessionStatus::completed && s.lastVerification &&
        s.lastVerification->status == ActionVerification::Status::succeeded && notWaiting) {
        return Attempt::Effect::verified;
    }
    if (notWaiting && s.lastOutcome && !s.lastOutcome->localNoInputDelivered) {
        const auto status = s.lastOutcome->status;
        if (status == ActionOutcome::Status::executed || status == ActionOutcome::Status::sent ||
            status == ActionOutcome::Status::failed) {
            return Attempt::Effect::sentUnconfirmed;
        }
    }
    if (!s.actionEffects && s.stepIndex >= 1 && !s.lastOutcome) return Attempt::Effect::sentUnconfirmed;
    return Attempt::Effect::notDispatched;
}

std::optional<Attempt::Failure> failureOf(const ComputerUseSessionSnapshot& s, bool proven, Attempt::Effect effect) {
    if (const auto& code = s.failureCode()) {
        if (const auto category = ComputerUseFailureCode::fixedCategory(*code)) return category;
        const bool navigatedOnly = effect == Attempt::Effect::verified && s.navigationOnlyProgress == true;
        if (ComputerUseFailureCode::isChangedSourceCode(*code)) {
            return navigatedOnly ? Attempt::Failure::targetRejected : Attempt::Failure::targetChanged;
        }
        if (ComputerUseFailureCode::isUnconfirmedBrowserCode(*code)) {
            return navigatedOnly ? Attempt::Failure::targetRejected : Attempt::Failure::targetUnavailable;
        }
    }
    const bool completed = s.status == ComputerUseSessionStatus::completed;
    if (completed && proven) return std::nullopt;
    if (completed || effect == Attempt::Effect::sentUnconfirmed) return Attempt::Failure::verificationUnavailable;
    return Attempt::Failure::unknown;
}

std::optional<std::string> proofKindOf(const ComputerUseSessionSnapshot& s, bool proven, Attempt::Effect effect) {
    if (s.status != ComputerUseSessionStatus::completed || !proven || effect != Attempt::Effect::verified) {
        return std::nullopt;
    }
    if (s.verifiedPlayback == true) return "playback";
    if (!s.lastVerification) return std::nullopt;
    return std::string(toString(s.lastVerification->method));
}

std::optional<Attempt::VerifiedProgress> progressOf(const ComputerUseSessionSnapshot& s, Attempt::Effect effect) {
    if (effect != Attempt::Effect::verified) return std::nullopt;
    if (s.reconciledTextEditProgress == true && s.reconcilesAttemptID && s.readbackOfAttemptID &&
        *s.reconcilesAttemptID == *s.readbackOfAttemptID) {
        return Attempt::VerifiedProgress::reconciledTextEdits;
    }
    if (s.navigationOnlyProgress == true) return Attempt::VerifiedProgress::navigationOnly;
    return std::nullopt;
}

} // namespace

ComputerUseSessionSnapshot::ComputerUseSessionSnapshot(
    std::string id, std::string task, ComputerUseSessionStatus status, std::string statusText,
    std::optional<std::string> failureCode, std::optional<std::string> supervisedRequestID,
    std::optional<std::string> supervisedGoalID, std::int64_t stepIndex, std::int64_t maxSteps,
    std::optional<std::string> pendingActionId, std::optional<ComputerUseStep> currentStep,
    std::optional<perception::ComputerObservation> lastObservation, std::optional<ActionOutcome> lastOutcome,
    std::optional<ActionVerification> lastVerification,
    std::optional<std::vector<ComputerUseVerifiedEffect>> verifiedEffects, bool autoApprovingReversibleSteps,
    bool sharingScreenshots, Date startedAt, Date updatedAt)
    : id(std::move(id)),
      supervisedRequestID(std::move(supervisedRequestID)),
      supervisedGoalID(std::move(supervisedGoalID)),
      task(std::move(task)),
      status(status),
      statusText(std::move(statusText)),
      stepIndex(stepIndex),
      maxSteps(maxSteps),
      pendingActionId(std::move(pendingActionId)),
      currentStep(std::move(currentStep)),
      lastObservation(std::move(lastObservation)),
      lastOutcome(std::move(lastOutcome)),
      lastVerification(std::move(lastVerification)),
      verifiedEffects(std::move(verifiedEffects)),
      autoApprovingReversibleSteps(autoApprovingReversibleSteps),
      sharingScreenshots(sharingScreenshots),
      startedAt(startedAt),
      updatedAt(updatedAt),
      failureCode_(ComputerUseFailureCode::retained(failureCode)) {}

kit::TaskAttemptResult ComputerUseSessionSnapshot::executionAttempt() const {
    const bool proven = isProven(*this);
    const Attempt::Effect effect = effectOf(*this);
    return Attempt(id, "computer_use", outcomeOf(*this, proven), effect, failureOf(*this, proven, effect), id,
                   proofKindOf(*this, proven, effect), progressOf(*this, effect), reconcilesAttemptID,
                   readbackOfAttemptID, ComputerUseFailureCode::retained(failureCode_));
}

json::Value ActionEffectsCoder::toJson(const ComputerUseSessionSnapshot::ActionEffects& effects) const {
    json::Value object = json::Value::object();
    for (const auto& [step, effect] : effects) object[step] = std::string(toString(effect));
    return object;
}

ComputerUseSessionSnapshot::ActionEffects ActionEffectsCoder::fromJson(const json::Value& value) const {
    ComputerUseSessionSnapshot::ActionEffects effects;
    for (const auto& [step, raw] : json::expectObject(value).items()) {
        effects.emplace(step, json::scoped(step, [&] {
                            const std::string text = json::decodeString(raw);
                            const auto effect = perception::taskActionEffectFromString(text);
                            if (!effect) {
                                throw json::JsonError(json::JsonError::Case::dataCorrupted,
                                                      "Cannot initialize TaskActionEffect from invalid String value " +
                                                          text);
                            }
                            return *effect;
                        }));
    }
    return effects;
}

void to_json(nlohmann::json& j, const ComputerUseSessionSnapshot& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, ComputerUseSessionSnapshot& value) {
    ComputerUseSessionSnapshot read;
    json::decodeFields(j, read);
    read.setFailureCode(read.failureCode());
    value = std::move(read);
}

} // namespace vesk::automation
