#include "VeskKit/Services/Diagnostics/DeveloperExecutionMetadata.h"

#include "Base/Json/Coding.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"

#include <map>
#include <utility>

namespace vesk::kit {

namespace {

using M = DeveloperExecutionMetadata;

constexpr std::pair<M::Transition, std::string_view> kTransitionRaw[] = {
    {M::Transition::intentResolved, "intent_resolved"},
    {M::Transition::capabilitiesSelected, "capabilities_selected"},
    {M::Transition::attemptStarted, "attempt_started"},
    {M::Transition::effectDispatched, "effect_dispatched"},
    {M::Transition::effectVerified, "effect_verified"},
    {M::Transition::attemptFailed, "attempt_failed"},
    {M::Transition::recoveryStarted, "recovery_started"},
    {M::Transition::ownerHandoff, "owner_handoff"},
    {M::Transition::taskSettled, "task_settled"},
    {M::Transition::responseDelivered, "response_delivered"},
    {M::Transition::receiptSelected, "receipt_selected"},
    {M::Transition::audioStarted, "audio_started"},
    {M::Transition::audioStopped, "audio_stopped"},
};
constexpr json::EnumTable<M::Transition> kTransitionTable{"Transition", kTransitionRaw};

constexpr std::pair<M::EffectState, std::string_view> kEffectStateRaw[] = {
    {M::EffectState::notSent, "not_sent"},
    {M::EffectState::sentUnconfirmed, "sent_unconfirmed"},
    {M::EffectState::verified, "verified"},
    {M::EffectState::rejected, "rejected"},
};
constexpr json::EnumTable<M::EffectState> kEffectStateTable{"EffectState", kEffectStateRaw};

constexpr std::pair<M::FailureClass, std::string_view> kFailureClassRaw[] = {
    {M::FailureClass::interpretation, "interpretation"},
    {M::FailureClass::capability, "capability"},
    {M::FailureClass::staleTarget, "stale_target"},
    {M::FailureClass::acquisition, "acquisition"},
    {M::FailureClass::preDispatch, "pre_dispatch"},
    {M::FailureClass::effectUnconfirmed, "effect_unconfirmed"},
    {M::FailureClass::permission, "permission"},
    {M::FailureClass::approval, "approval"},
    {M::FailureClass::revoked, "revoked"},
    {M::FailureClass::budget, "budget"},
    {M::FailureClass::provider, "provider"},
    {M::FailureClass::persistence, "persistence"},
    {M::FailureClass::cancelled, "cancelled"},
};
constexpr json::EnumTable<M::FailureClass> kFailureClassTable{"FailureClass", kFailureClassRaw};

constexpr std::pair<M::NoToolsReason, std::string_view> kNoToolsReasonRaw[] = {
    {M::NoToolsReason::finalSynthesis, "final_synthesis"},
    {M::NoToolsReason::synthesisReserve, "synthesis_reserve"},
    {M::NoToolsReason::waitingForOwner, "waiting_for_owner"},
    {M::NoToolsReason::noReadyGoal, "no_ready_goal"},
    {M::NoToolsReason::budgetExhausted, "budget_exhausted"},
    {M::NoToolsReason::capabilityUnavailable, "capability_unavailable"},
    {M::NoToolsReason::authorityRestricted, "authority_restricted"},
    {M::NoToolsReason::routingFiltered, "routing_filtered"},
    {M::NoToolsReason::directAnswer, "direct_answer"},
    {M::NoToolsReason::unavailable, "unavailable"},
};
constexpr json::EnumTable<M::NoToolsReason> kNoToolsReasonTable{"NoToolsReason", kNoToolsReasonRaw};

constexpr std::pair<M::ProofKind, std::string_view> kProofKindRaw[] = {
    {M::ProofKind::none, "none"},
    {M::ProofKind::navigation, "navigation"},
    {M::ProofKind::documentIdentity, "document_identity"},
    {M::ProofKind::textReadback, "text_readback"},
    {M::ProofKind::formulaReadback, "formula_readback"},
    {M::ProofKind::playback, "playback"},
    {M::ProofKind::artifact, "artifact"},
    {M::ProofKind::timer, "timer"},
    {M::ProofKind::answer, "answer"},
};
constexpr json::EnumTable<M::ProofKind> kProofKindTable{"ProofKind", kProofKindRaw};

constexpr std::pair<M::TargetSource, std::string_view> kTargetSourceRaw[] = {
    {M::TargetSource::explicitRequest, "explicit_request"},
    {M::TargetSource::observedElement, "observed_element"},
    {M::TargetSource::conversationResource, "conversation_resource"},
    {M::TargetSource::deliveredArtifact, "delivered_artifact"},
    {M::TargetSource::userPreference, "user_preference"},
    {M::TargetSource::systemDefault, "system_default"},
    {M::TargetSource::unresolved, "unresolved"},
};
constexpr json::EnumTable<M::TargetSource> kTargetSourceTable{"TargetSource", kTargetSourceRaw};

constexpr std::string_view kUnavailable = "unavailable";

/// A string field and its JSON key, for the members that treat all eleven
/// identifiers alike.
struct IdentifierField {
    std::string_view jsonKey;
    std::string_view detailKey;
    std::optional<std::string> M::Fields::*member;
};

constexpr IdentifierField kIdentifierFields[] = {
    {"goalID", "goal_id", &M::Fields::goalID},
    {"attemptID", "attempt_id", &M::Fields::attemptID},
    {"controllerID", "controller_id", &M::Fields::controllerID},
    {"stepID", "step_id", &M::Fields::stepID},
    {"actionID", "action_id", &M::Fields::actionID},
    {"observationID", "observation_id", &M::Fields::observationID},
    {"resourceID", "resource_id", &M::Fields::resourceID},
    {"capability", "capability", &M::Fields::capability},
    {"invocationSource", "invocation_source", &M::Fields::invocationSource},
    {"requestedDestination", "requested_destination", &M::Fields::requestedDestination},
    {"verifiedExecutionTarget", "verified_execution_target", &M::Fields::verifiedExecutionTarget},
};

} // namespace

std::string_view toString(M::Transition value) { return kTransitionTable.toString(value); }
std::string_view toString(M::EffectState value) { return kEffectStateTable.toString(value); }
std::string_view toString(M::FailureClass value) { return kFailureClassTable.toString(value); }
std::string_view toString(M::NoToolsReason value) { return kNoToolsReasonTable.toString(value); }
std::string_view toString(M::ProofKind value) { return kProofKindTable.toString(value); }
std::string_view toString(M::TargetSource value) { return kTargetSourceTable.toString(value); }

DeveloperExecutionMetadata::DeveloperExecutionMetadata(Transition transition) {
    fields_.transition = transition;
}

DeveloperExecutionMetadata::DeveloperExecutionMetadata(Fields fields) : fields_(std::move(fields)) {
    for (const IdentifierField& field : kIdentifierFields) {
        auto& value = fields_.*field.member;
        value = identifier(value);
    }
}

std::optional<std::string> DeveloperExecutionMetadata::identifier(std::optional<std::string_view> value) {
    auto token = DeveloperDiagnosticMetadata::token(value, kMaximumIdentifierBytes);
    if (!token || token->find_first_of(":,") != std::string::npos) return std::nullopt;
    return token;
}

bool DeveloperExecutionMetadata::isCausalFailure() const noexcept {
    return fields_.failureClass.has_value() || fields_.transition == Transition::attemptFailed ||
           fields_.effectState == EffectState::rejected;
}

std::string DeveloperExecutionMetadata::retentionKey() const {
    std::string key(toString(fields_.transition));
    for (const auto* part : {&fields_.goalID, &fields_.attemptID, &fields_.controllerID}) {
        key += ':';
        if (*part) key += **part;
    }
    return key;
}

std::string DeveloperExecutionMetadata::detail() const {
    std::map<std::string_view, std::string> pairs;
    pairs["diagnostic_schema"] = "1";
    pairs["transition"] = toString(fields_.transition);
    if (fields_.invocationSource || fields_.requestedDestination || fields_.verifiedExecutionTarget) {
        pairs["invocation_source"] = fields_.invocationSource.value_or(std::string(kUnavailable));
        pairs["requested_destination"] = fields_.requestedDestination.value_or(std::string(kUnavailable));
        pairs["verified_execution_target"] = fields_.verifiedExecutionTarget.value_or(std::string(kUnavailable));
    }
    for (const IdentifierField& field : kIdentifierFields) {
        if (const auto& value = fields_.*field.member) pairs[field.detailKey] = *value;
    }
    if (fields_.targetSource) pairs["target_source"] = toString(*fields_.targetSource);
    if (fields_.effectState) pairs["effect_state"] = toString(*fields_.effectState);
    if (fields_.proofKind) pairs["proof_kind"] = toString(*fields_.proofKind);
    if (fields_.noToolsReason) pairs["no_tools_reason"] = toString(*fields_.noToolsReason);
    if (fields_.failureClass) pairs["failure_class"] = toString(*fields_.failureClass);

    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += ' ';
        out += key;
        out += '=';
        out += value;
    }
    return out;
}

void to_json(nlohmann::json& j, const DeveloperExecutionMetadata& metadata) {
    const auto& f = metadata.fields();
    j = nlohmann::json::object();
    j["transition"] = json::encodeEnum(f.transition, kTransitionTable);
    for (const IdentifierField& field : kIdentifierFields) {
        json::setOptional(j, field.jsonKey, f.*field.member);
    }
    auto encoder = [](const auto& table) { return [&table](auto value) { return json::encodeEnum(value, table); }; };
    json::setOptional(j, "targetSource", f.targetSource, encoder(kTargetSourceTable));
    json::setOptional(j, "effectState", f.effectState, encoder(kEffectStateTable));
    json::setOptional(j, "proofKind", f.proofKind, encoder(kProofKindTable));
    json::setOptional(j, "noToolsReason", f.noToolsReason, encoder(kNoToolsReasonTable));
    json::setOptional(j, "failureClass", f.failureClass, encoder(kFailureClassTable));
}

DeveloperExecutionMetadata decodeDeveloperExecutionMetadata(const nlohmann::json& j) {
    json::expectObject(j);
    M::Fields fields;
    fields.transition = json::requireEnum(j, "transition", kTransitionTable);
    for (const IdentifierField& field : kIdentifierFields) {
        // A stored value that is not an identifier reads as absent; only a
        // value of another JSON type than a string fails.
        fields.*field.member = json::optionalString(j, field.jsonKey);
    }
    fields.targetSource = json::optionalEnum(j, "targetSource", kTargetSourceTable);
    fields.effectState = json::optionalEnum(j, "effectState", kEffectStateTable);
    fields.proofKind = json::optionalEnum(j, "proofKind", kProofKindTable);
    fields.noToolsReason = json::optionalEnum(j, "noToolsReason", kNoToolsReasonTable);
    fields.failureClass = json::optionalEnum(j, "failureClass", kFailureClassTable);
    return DeveloperExecutionMetadata(std::move(fields));
}

} // namespace vesk::kit
