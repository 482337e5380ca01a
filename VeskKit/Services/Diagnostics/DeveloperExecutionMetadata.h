#pragma once

#include "Base/Json/Value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The content-free record of one step in the life of a request as
/// developers trace it: which transition happened, to which goal, attempt,
/// controller, step, action, observation and resource (by identifier only),
/// with short enumerated facts about the target, the effect, the proof and
/// the failure.
///
/// Every string field is absent or an identifier: 1 to 128 bytes of letters,
/// marks, digits, "_", "-" and "." that do not look like a credential (see
/// `identifier`). Anything else is dropped to absent at construction and when
/// read from JSON, without a report.
///
/// JSON: the field names are the keys; "transition" is always written and
/// required; every other key is written only when present and may be missing
/// or null; an enumeration value outside its raw values fails; a string that
/// is not an identifier reads as absent; unknown keys are ignored.
class DeveloperExecutionMetadata {
public:
    enum class Transition {
        intentResolved,       ///< "intent_resolved"
        capabilitiesSelected, ///< "capabilities_selected"
        attemptStarted,       ///< "attempt_started"
        effectDispatched,     ///< "effect_dispatched"
        effectVerified,       ///< "effect_verified"
        attemptFailed,        ///< "attempt_failed"
        recoveryStarted,      ///< "recovery_started"
        ownerHandoff,         ///< "owner_handoff"
        taskSettled,          ///< "task_settled"
        responseDelivered,    ///< "response_delivered"
        receiptSelected,      ///< "receipt_selected"
        audioStarted,         ///< "audio_started"
        audioStopped,         ///< "audio_stopped"
    };

    enum class EffectState {
        notSent,         ///< "not_sent"
        sentUnconfirmed, ///< "sent_unconfirmed"
        verified,        ///< "verified"
        rejected,        ///< "rejected"
    };

    enum class FailureClass {
        interpretation,    ///< "interpretation"
        capability,        ///< "capability"
        staleTarget,       ///< "stale_target"
        acquisition,       ///< "acquisition"
        preDispatch,       ///< "pre_dispatch"
        effectUnconfirmed, ///< "effect_unconfirmed"
        permission,        ///< "permission"
        approval,          ///< "approval"
        revoked,           ///< "revoked"
        budget,            ///< "budget"
        provider,          ///< "provider"
        persistence,       ///< "persistence"
        cancelled,         ///< "cancelled"
    };

    /// Why a model hop was offered no tools.
    enum class NoToolsReason {
        finalSynthesis,        ///< "final_synthesis"
        synthesisReserve,      ///< "synthesis_reserve"
        waitingForOwner,       ///< "waiting_for_owner"
        noReadyGoal,           ///< "no_ready_goal"
        budgetExhausted,       ///< "budget_exhausted"
        capabilityUnavailable, ///< "capability_unavailable"
        authorityRestricted,   ///< "authority_restricted"
        routingFiltered,       ///< "routing_filtered"
        directAnswer,          ///< "direct_answer"
        unavailable,           ///< "unavailable"
    };

    /// What proved an effect.
    enum class ProofKind {
        none,             ///< "none"
        navigation,       ///< "navigation"
        documentIdentity, ///< "document_identity"
        textReadback,     ///< "text_readback"
        formulaReadback,  ///< "formula_readback"
        playback,         ///< "playback"
        artifact,         ///< "artifact"
        timer,            ///< "timer"
        answer,           ///< "answer"
    };

    /// Where the target of an action came from.
    enum class TargetSource {
        explicitRequest,      ///< "explicit_request"
        observedElement,      ///< "observed_element"
        conversationResource, ///< "conversation_resource"
        deliveredArtifact,    ///< "delivered_artifact"
        userPreference,       ///< "user_preference"
        systemDefault,        ///< "system_default"
        unresolved,           ///< "unresolved"
    };

    /// Every argument of the full constructor, named. String values are
    /// passed through `identifier` when the record is made.
    struct Fields {
        Transition transition = Transition::intentResolved;
        std::optional<std::string> goalID;
        std::optional<std::string> attemptID;
        std::optional<std::string> controllerID;
        std::optional<std::string> stepID;
        std::optional<std::string> actionID;
        std::optional<std::string> observationID;
        std::optional<std::string> resourceID;
        std::optional<std::string> capability;
        std::optional<TargetSource> targetSource;
        std::optional<EffectState> effectState;
        std::optional<ProofKind> proofKind;
        std::optional<NoToolsReason> noToolsReason;
        std::optional<FailureClass> failureClass;
        std::optional<std::string> invocationSource;
        std::optional<std::string> requestedDestination;
        std::optional<std::string> verifiedExecutionTarget;

        bool operator==(const Fields&) const = default;
    };

    /// Limit of an identifier in UTF-8 bytes.
    static constexpr std::size_t kMaximumIdentifierBytes = 128;

    /// A record of only a transition.
    explicit DeveloperExecutionMetadata(Transition transition);
    /// Stores each string as `identifier(_)` of it, the enumerations unchanged.
    explicit DeveloperExecutionMetadata(Fields fields);

    /// The value when it is a diagnostic token of at most 128 bytes that
    /// contains neither ":" nor ","; else nothing.
    static std::optional<std::string> identifier(std::optional<std::string_view> value);

    const Fields& fields() const noexcept { return fields_; }
    Transition transition() const noexcept { return fields_.transition; }
    const std::optional<std::string>& goalID() const noexcept { return fields_.goalID; }
    const std::optional<std::string>& attemptID() const noexcept { return fields_.attemptID; }
    const std::optional<std::string>& controllerID() const noexcept { return fields_.controllerID; }
    const std::optional<std::string>& stepID() const noexcept { return fields_.stepID; }
    const std::optional<std::string>& actionID() const noexcept { return fields_.actionID; }
    const std::optional<std::string>& observationID() const noexcept { return fields_.observationID; }
    const std::optional<std::string>& resourceID() const noexcept { return fields_.resourceID; }
    const std::optional<std::string>& capability() const noexcept { return fields_.capability; }
    std::optional<TargetSource> targetSource() const noexcept { return fields_.targetSource; }
    std::optional<EffectState> effectState() const noexcept { return fields_.effectState; }
    std::optional<ProofKind> proofKind() const noexcept { return fields_.proofKind; }
    std::optional<NoToolsReason> noToolsReason() const noexcept { return fields_.noToolsReason; }
    std::optional<FailureClass> failureClass() const noexcept { return fields_.failureClass; }
    const std::optional<std::string>& invocationSource() const noexcept { return fields_.invocationSource; }
    const std::optional<std::string>& requestedDestination() const noexcept { return fields_.requestedDestination; }
    const std::optional<std::string>& verifiedExecutionTarget() const noexcept {
        return fields_.verifiedExecutionTarget;
    }

    /// True when a failure class is present, the transition is
    /// `attemptFailed`, or the effect state is `rejected`.
    bool isCausalFailure() const noexcept;

    /// The transition's raw value, goal, attempt and controller (an absent
    /// identifier as empty text) joined by ":": "attempt_started:g1::c7".
    std::string retentionKey() const;

    /// The record as sorted, space-separated key=value pairs, beginning with
    /// diagnostic_schema=1 and the transition. When any of the three
    /// invocation fields is present, all three are written, an absent one as
    /// "unavailable".
    std::string detail() const;

    bool operator==(const DeveloperExecutionMetadata&) const = default;

private:
    Fields fields_;
};

std::string_view toString(DeveloperExecutionMetadata::Transition value);
std::string_view toString(DeveloperExecutionMetadata::EffectState value);
std::string_view toString(DeveloperExecutionMetadata::FailureClass value);
std::string_view toString(DeveloperExecutionMetadata::NoToolsReason value);
std::string_view toString(DeveloperExecutionMetadata::ProofKind value);
std::string_view toString(DeveloperExecutionMetadata::TargetSource value);

void to_json(nlohmann::json& j, const DeveloperExecutionMetadata& metadata);
/// Throws json::JsonError on a missing "transition" or an unknown
/// enumeration value.
DeveloperExecutionMetadata decodeDeveloperExecutionMetadata(const nlohmann::json& j);

} // namespace vesk::kit
