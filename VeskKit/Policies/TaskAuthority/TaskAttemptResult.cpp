#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"

#include <utility>

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

namespace vesk::kit {

namespace {

using Outcome = TaskAttemptResult::Outcome;
using Effect = TaskAttemptResult::Effect;
using VerifiedProgress = TaskAttemptResult::VerifiedProgress;
using Failure = TaskAttemptResult::Failure;

constexpr std::pair<Outcome, std::string_view> kOutcomeRaw[] = {
    {Outcome::running, "running"},   {Outcome::verified, "verified"},
    {Outcome::failed, "failed"},     {Outcome::blocked, "blocked"},
    {Outcome::cancelled, "cancelled"},
};
constexpr json::EnumTable<Outcome> kOutcomeTable{kAttemptOutcomeCoder.typeName, kOutcomeRaw};

constexpr std::pair<Effect, std::string_view> kEffectRaw[] = {
    {Effect::notDispatched, "notDispatched"},
    {Effect::sentUnconfirmed, "sentUnconfirmed"},
    {Effect::verified, "verified"},
};
constexpr json::EnumTable<Effect> kEffectTable{kAttemptEffectCoder.typeName, kEffectRaw};

constexpr std::pair<VerifiedProgress, std::string_view> kProgressRaw[] = {
    {VerifiedProgress::navigationOnly, "navigationOnly"},
    {VerifiedProgress::reconciledTextEdits, "reconciledTextEdits"},
};
constexpr json::EnumTable<VerifiedProgress> kProgressTable{kAttemptVerifiedProgressCoder.typeName,
                                                           kProgressRaw};

constexpr std::pair<Failure, std::string_view> kFailureRaw[] = {
    {Failure::targetUnavailable, "targetUnavailable"},
    {Failure::targetChanged, "targetChanged"},
    {Failure::targetRejected, "targetRejected"},
    {Failure::unsupportedCapability, "unsupportedCapability"},
    {Failure::verificationUnavailable, "verificationUnavailable"},
    {Failure::permissionRequired, "permissionRequired"},
    {Failure::privacyDenied, "privacyDenied"},
    {Failure::invalidInput, "invalidInput"},
    {Failure::providerUnavailable, "providerUnavailable"},
    {Failure::budgetExhausted, "budgetExhausted"},
    {Failure::unknown, "unknown"},
};
constexpr json::EnumTable<Failure> kFailureTable{kAttemptFailureCoder.typeName, kFailureRaw};

} // namespace

TaskAttemptResult::TaskAttemptResult(std::string id, std::string adapter, Outcome outcome,
                                     Effect effect, std::optional<Failure> failure,
                                     std::optional<std::string> controllerID,
                                     std::optional<std::string> proofKind,
                                     std::optional<VerifiedProgress> verifiedProgress,
                                     std::optional<std::string> reconcilesAttemptID,
                                     std::optional<std::string> readbackOfAttemptID,
                                     std::optional<std::string> failureCode)
    : id(std::move(id)),
      adapter(std::move(adapter)),
      outcome(outcome),
      effect(effect),
      failure(failure),
      failureCode(std::move(failureCode)),
      controllerID(std::move(controllerID)),
      proofKind(std::move(proofKind)),
      verifiedProgress(verifiedProgress),
      reconcilesAttemptID(std::move(reconcilesAttemptID)),
      readbackOfAttemptID(std::move(readbackOfAttemptID)) {}

bool TaskAttemptResult::verifiesGoal() const {
    return outcome == Outcome::verified && effect == Effect::verified && proofKind.has_value();
}

std::string_view toString(Outcome value) { return kOutcomeTable.toString(value); }
std::optional<Outcome> attemptOutcomeFromString(std::string_view text) {
    return kOutcomeTable.fromString(text);
}
std::string_view toString(Effect value) { return kEffectTable.toString(value); }
std::optional<Effect> attemptEffectFromString(std::string_view text) {
    return kEffectTable.fromString(text);
}
std::string_view toString(VerifiedProgress value) { return kProgressTable.toString(value); }
std::optional<VerifiedProgress> attemptVerifiedProgressFromString(std::string_view text) {
    return kProgressTable.fromString(text);
}
std::string_view toString(Failure value) { return kFailureTable.toString(value); }
std::optional<Failure> attemptFailureFromString(std::string_view text) {
    return kFailureTable.fromString(text);
}

void to_json(nlohmann::json& j, const TaskAttemptResult& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, TaskAttemptResult& value) { json::decodeFields(j, value); }

} // namespace vesk::kit
