#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Base/Json/Fields.h"

namespace vesk::kit {

/// The outcome of one attempt at one step of a task: how it ended, what
/// became of its effect on the outside world, why it failed, who carried it
/// out, what proves it, and which earlier attempt it reconciles or reads back.
struct TaskAttemptResult {
    enum class Outcome { running, verified, failed, blocked, cancelled };
    enum class Effect { notDispatched, sentUnconfirmed, verified };
    enum class VerifiedProgress { navigationOnly, reconciledTextEdits };
    enum class Failure {
        targetUnavailable,
        targetChanged,
        targetRejected,
        unsupportedCapability,
        verificationUnavailable,
        permissionRequired,
        privacyDenied,
        invalidInput,
        providerUnavailable,
        budgetExhausted,
        unknown,
    };

    std::string id;
    std::string adapter;
    Outcome outcome = Outcome::running;
    Effect effect = Effect::notDispatched;
    std::optional<Failure> failure;
    /// The producer's own snake_case machine code.
    std::optional<std::string> failureCode;
    std::optional<std::string> controllerID;
    /// The kind of evidence that proves the outcome.
    std::optional<std::string> proofKind;
    std::optional<VerifiedProgress> verifiedProgress;
    std::optional<std::string> reconcilesAttemptID;
    std::optional<std::string> readbackOfAttemptID;

    TaskAttemptResult() = default;
    /// All eleven values; note `failureCode` comes last here although it is
    /// the sixth field.
    TaskAttemptResult(std::string id, std::string adapter, Outcome outcome, Effect effect,
                      std::optional<Failure> failure, std::optional<std::string> controllerID,
                      std::optional<std::string> proofKind,
                      std::optional<VerifiedProgress> verifiedProgress,
                      std::optional<std::string> reconcilesAttemptID,
                      std::optional<std::string> readbackOfAttemptID,
                      std::optional<std::string> failureCode);

    bool operator==(const TaskAttemptResult&) const = default;

    /// True when the outcome and the effect are both `verified` and a proof
    /// kind is present (any string, the empty one included).
    bool verifiesGoal() const;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

std::string_view toString(TaskAttemptResult::Outcome value);
std::optional<TaskAttemptResult::Outcome> attemptOutcomeFromString(std::string_view text);
std::string_view toString(TaskAttemptResult::Effect value);
std::optional<TaskAttemptResult::Effect> attemptEffectFromString(std::string_view text);
std::string_view toString(TaskAttemptResult::VerifiedProgress value);
std::optional<TaskAttemptResult::VerifiedProgress> attemptVerifiedProgressFromString(
    std::string_view text);
std::string_view toString(TaskAttemptResult::Failure value);
std::optional<TaskAttemptResult::Failure> attemptFailureFromString(std::string_view text);

inline constexpr json::EnumCoder<TaskAttemptResult::Outcome> kAttemptOutcomeCoder{
    "TaskAttemptResult.Outcome", toString, attemptOutcomeFromString};
inline constexpr json::EnumCoder<TaskAttemptResult::Effect> kAttemptEffectCoder{
    "TaskAttemptResult.Effect", toString, attemptEffectFromString};
inline constexpr json::EnumCoder<TaskAttemptResult::VerifiedProgress> kAttemptVerifiedProgressCoder{
    "TaskAttemptResult.VerifiedProgress", toString, attemptVerifiedProgressFromString};
inline constexpr json::EnumCoder<TaskAttemptResult::Failure> kAttemptFailureCoder{
    "TaskAttemptResult.Failure", toString, attemptFailureFromString};

constexpr auto TaskAttemptResult::fields() {
    using R = TaskAttemptResult;
    return json::fieldList(json::field("id", &R::id), json::field("adapter", &R::adapter),
                           json::field("outcome", &R::outcome, kAttemptOutcomeCoder),
                           json::field("effect", &R::effect, kAttemptEffectCoder),
                           json::field("failure", &R::failure, kAttemptFailureCoder),
                           json::field("failureCode", &R::failureCode), json::field("controllerID", &R::controllerID),
                           json::field("proofKind", &R::proofKind),
                           json::field("verifiedProgress", &R::verifiedProgress, kAttemptVerifiedProgressCoder),
                           json::field("reconcilesAttemptID", &R::reconcilesAttemptID),
                           json::field("readbackOfAttemptID", &R::readbackOfAttemptID));
}

// JSON form: `id`, `adapter`, `outcome` and `effect` required; the other
// seven written only when present and read as absent when missing or null. A
// present enumeration string that is not a raw value fails decoding.
void to_json(nlohmann::json& j, const TaskAttemptResult& value);
void from_json(const nlohmann::json& j, TaskAttemptResult& value);

} // namespace vesk::kit
