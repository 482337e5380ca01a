#include "VeskKit/Services/Diagnostics/DeveloperExecutionMetadata.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::kit {
namespace {

using M = DeveloperExecutionMetadata;

TEST(ExecutionMetadata, IdentifiersOutsideTheRuleAreDropped) {
    struct Case {
        std::string value;
        bool kept;
    };
    const Case cases[] = {
        {std::string(128, 'g'), true},
        {"goal-1.step_2", true},
        {std::string(129, 'g'), false},
        {"g:1", false},
        {"g,1", false},
        {"g 1", false},
        {"sk-proj123", false},
        {"Bearer123", false},
        {"", false},
    };
    for (const auto& c : cases) {
        M::Fields fields;
        fields.goalID = c.value;
        fields.verifiedExecutionTarget = c.value;
        const M record(fields);
        EXPECT_EQ(record.goalID().has_value(), c.kept) << c.value;
        EXPECT_EQ(record.verifiedExecutionTarget().has_value(), c.kept) << c.value;
        EXPECT_EQ(M::identifier(c.value).has_value(), c.kept) << c.value;
    }
}

TEST(ExecutionMetadata, CausalFailure) {
    M::Fields onlyFailure;
    onlyFailure.transition = M::Transition::taskSettled;
    onlyFailure.failureClass = M::FailureClass::budget;
    EXPECT_TRUE(M(onlyFailure).isCausalFailure());
    EXPECT_TRUE(M(M::Transition::attemptFailed).isCausalFailure());

    M::Fields rejected;
    rejected.transition = M::Transition::effectVerified;
    rejected.effectState = M::EffectState::rejected;
    EXPECT_TRUE(M(rejected).isCausalFailure());

    M::Fields unconfirmed;
    unconfirmed.transition = M::Transition::effectDispatched;
    unconfirmed.effectState = M::EffectState::sentUnconfirmed;
    EXPECT_FALSE(M(unconfirmed).isCausalFailure());
}

TEST(ExecutionMetadata, RetentionKeyKeepsEmptyPlaces) {
    M::Fields fields;
    fields.transition = M::Transition::attemptStarted;
    fields.goalID = "g1";
    fields.controllerID = "c7";
    EXPECT_EQ(M(fields).retentionKey(), "attempt_started:g1::c7");
    EXPECT_EQ(M(M::Transition::audioStopped).retentionKey(), "audio_stopped:::");
}

TEST(ExecutionMetadata, Detail) {
    EXPECT_EQ(M(M::Transition::taskSettled).detail(), "diagnostic_schema=1 transition=task_settled");

    M::Fields destination;
    destination.transition = M::Transition::ownerHandoff;
    destination.requestedDestination = "com.example.notes";
    EXPECT_EQ(M(destination).detail(),
              "diagnostic_schema=1 invocation_source=unavailable requested_destination=com.example.notes "
              "transition=owner_handoff verified_execution_target=unavailable");

    M::Fields full;
    full.transition = M::Transition::effectVerified;
    full.goalID = "g";
    full.attemptID = "a";
    full.controllerID = "c";
    full.stepID = "s";
    full.actionID = "act";
    full.observationID = "o";
    full.resourceID = "r";
    full.capability = "cap";
    full.targetSource = M::TargetSource::observedElement;
    full.effectState = M::EffectState::verified;
    full.proofKind = M::ProofKind::textReadback;
    full.noToolsReason = M::NoToolsReason::finalSynthesis;
    full.failureClass = M::FailureClass::staleTarget;
    full.invocationSource = "voice";
    full.requestedDestination = "d";
    full.verifiedExecutionTarget = "t";
    EXPECT_EQ(M(full).detail(),
              "action_id=act attempt_id=a capability=cap controller_id=c diagnostic_schema=1 "
              "effect_state=verified failure_class=stale_target goal_id=g invocation_source=voice "
              "no_tools_reason=final_synthesis observation_id=o proof_kind=text_readback requested_destination=d "
              "resource_id=r step_id=s target_source=observed_element transition=effect_verified "
              "verified_execution_target=t");
}

TEST(ExecutionMetadata, JSONCoding) {
    M::Fields fields;
    fields.transition = M::Transition::responseDelivered;
    fields.attemptID = "a1";
    fields.proofKind = M::ProofKind::answer;
    const M record(fields);
    const nlohmann::json encoded = record;
    EXPECT_EQ(json::write(encoded), R"({"attemptID":"a1","proofKind":"answer","transition":"response_delivered"})");
    EXPECT_EQ(decodeDeveloperExecutionMetadata(encoded), record);

    // Stored values that are not identifiers read as absent; nulls and
    // unknown keys are fine.
    const auto lenient = decodeDeveloperExecutionMetadata(json::parse(
        R"({"transition":"attempt_failed","capability":"a,b","goalID":"x:y","stepID":null,"extra":1})"));
    EXPECT_EQ(lenient, M(M::Transition::attemptFailed));

    EXPECT_THROW(decodeDeveloperExecutionMetadata(json::parse(R"({"goalID":"g"})")), json::JsonError);
    EXPECT_THROW(decodeDeveloperExecutionMetadata(json::parse(R"({"transition":"done"})")), json::JsonError);
    EXPECT_THROW(
        decodeDeveloperExecutionMetadata(json::parse(R"({"transition":"task_settled","effectState":"maybe"})")),
        json::JsonError);
}

} // namespace
} // namespace vesk::kit
