#pragma once

#include "Automation/Actions/ActionRequest.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::automation {

// The value records of a supervised computer-use session's loop (observe,
// plan, act, verify). JSON: camelCase keys; optionals written only when
// present and read as absent when missing or null; required keys missing,
// null or mistyped and unknown raw values fail the record.

/// The phase a session is in. Raw value = name.
enum class ComputerUseSessionStatus {
    observing,
    planning,
    awaitingApproval,
    acting,
    verifying,
    completed,
    blocked,
    stopped,
    failed,
};

/// True for `completed`, `blocked`, `stopped` and `failed`.
bool isTerminal(ComputerUseSessionStatus status);
std::string_view toString(ComputerUseSessionStatus value);
std::optional<ComputerUseSessionStatus> computerUseSessionStatusFromString(std::string_view raw);
inline constexpr json::EnumCoder<ComputerUseSessionStatus> kComputerUseSessionStatusCoder{
    "ComputerUseSessionStatus", toString, computerUseSessionStatusFromString};

/// One planned action of a session; `id` is its identity.
struct ComputerUseStep {
    std::string id;
    /// The session (the snapshot's `id`) it belongs to.
    std::string sessionId;
    std::int64_t sequence = 0;
    ActionRequest request;
    /// What the planner says should be visible after the action.
    std::string expectedOutcome;
    std::optional<std::string> observationId;

    bool operator==(const ComputerUseStep&) const = default;
    static constexpr auto fields();
};

/// The verdict on one delivered step. Only `succeeded` by `observationMatch`
/// or `localProof` proves an effect; `observationDelta` shows that something
/// changed, not that the requested thing happened.
struct ActionVerification {
    enum class Status { succeeded, failed, uncertain };
    enum class Method { observationDelta, observationMatch, localFailure, localProof, unavailable };

    Status status = Status::uncertain;
    Method method = Method::unavailable;
    /// One plain sentence explaining the verdict.
    std::string detail;
    std::string stepId;
    std::optional<std::string> beforeObservationId;
    std::string afterObservationId;
    /// True when only a navigation landing was verified.
    std::optional<bool> navigationOnly;

    bool operator==(const ActionVerification&) const = default;
    static constexpr auto fields();
};

std::string_view toString(ActionVerification::Status value);
std::optional<ActionVerification::Status> verificationStatusFromString(std::string_view raw);
std::string_view toString(ActionVerification::Method value);
std::optional<ActionVerification::Method> verificationMethodFromString(std::string_view raw);
inline constexpr json::EnumCoder<ActionVerification::Status> kVerificationStatusCoder{
    "ActionVerification.Status", toString, verificationStatusFromString};
inline constexpr json::EnumCoder<ActionVerification::Method> kVerificationMethodCoder{
    "ActionVerification.Method", toString, verificationMethodFromString};

/// An effect of the session that verification proved; at most one per action.
/// Its keys end in upper-case "ID".
struct ComputerUseVerifiedEffect {
    std::string actionID;
    ActionKind kind = ActionKind::wait;
    std::string observationID;
    /// The user-facing sentence stating the verified result.
    std::string resultText;

    bool operator==(const ComputerUseVerifiedEffect&) const = default;
    static constexpr auto fields();
};

constexpr auto ComputerUseStep::fields() {
    using R = ComputerUseStep;
    return json::fieldList(json::field("id", &R::id), json::field("sessionId", &R::sessionId),
                           json::field("sequence", &R::sequence), json::field("request", &R::request),
                           json::field("expectedOutcome", &R::expectedOutcome),
                           json::field("observationId", &R::observationId));
}

constexpr auto ActionVerification::fields() {
    using R = ActionVerification;
    return json::fieldList(json::field("status", &R::status, kVerificationStatusCoder),
                           json::field("method", &R::method, kVerificationMethodCoder),
                           json::field("detail", &R::detail), json::field("stepId", &R::stepId),
                           json::field("beforeObservationId", &R::beforeObservationId),
                           json::field("afterObservationId", &R::afterObservationId),
                           json::field("navigationOnly", &R::navigationOnly));
}

constexpr auto ComputerUseVerifiedEffect::fields() {
    using R = ComputerUseVerifiedEffect;
    return json::fieldList(json::field("actionID", &R::actionID), json::field("kind", &R::kind, kActionKindCoder),
                           json::field("observationID", &R::observationID),
                           json::field("resultText", &R::resultText));
}

void to_json(nlohmann::json& j, const ComputerUseStep& value);
void from_json(const nlohmann::json& j, ComputerUseStep& value);
void to_json(nlohmann::json& j, const ActionVerification& value);
void from_json(const nlohmann::json& j, ActionVerification& value);
void to_json(nlohmann::json& j, const ComputerUseVerifiedEffect& value);
void from_json(const nlohmann::json& j, ComputerUseVerifiedEffect& value);

} // namespace vesk::automation
