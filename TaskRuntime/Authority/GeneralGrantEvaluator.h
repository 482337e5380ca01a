#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/Authority/GeneralTaskStepProposal.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk::tasks {

/// The user's approval of one exact effect.
struct GeneralTaskExactEffectApproval {
    UUID taskID;
    UUID effectID;
    /// Digest of the exact payload the user approved.
    std::string payloadSHA256;
    /// Digest of the preview the user saw; usable only as 64 lower-case
    /// hexadecimal digits.
    std::string presentationSHA256;
    /// Usable strictly before this instant.
    Date expiresAt;

    bool operator==(const GeneralTaskExactEffectApproval&) const = default;
};

/// The state of the world a proposal is judged against, gathered by the
/// general task store.
struct GeneralTaskAuthorityContext {
    Date now;
    /// The digest the store holds for the task's approved grant.
    std::string expectedGrantSHA256;
    std::uint32_t currentPolicyVersion = 0;
    std::uint64_t currentRevocationGeneration = 0;
    /// Registered and enabled capabilities with the one version that may run.
    std::map<std::string, std::uint32_t> enabledCapabilityVersions;
    std::uint32_t activeSeconds = 0;
    /// Units already spent or reserved by the task's other effects.
    std::uint32_t consumedCostUnits = 0;
    /// The task's other effects already recorded.
    std::uint32_t consumedEffects = 0;
    /// Effects counted against each rule; a missing rule has used none.
    std::map<UUID, std::uint32_t> consumedEffectsByRule;
    /// Copied into the permit so its holder can tell whether the task moved on.
    std::uint64_t currentFence = 0;
    /// Whether the task holds material that must not reach the public web.
    bool containsPrivateEvidence = false;
};

/// Permission to perform one proposed step, once, for a short while. Made
/// only by the evaluator.
struct GeneralTaskExecutionPermit {
    /// Fresh for every permit, so the store can record it as consumed.
    UUID nonce;
    UUID taskID;
    UUID runID;
    UUID stepID;
    std::optional<UUID> effectID;
    /// The grant rule that authorises the step.
    UUID ruleID;
    UUID grantID;
    std::string grantSHA256;
    /// The holder recomputes the proposal's digest and compares before acting.
    std::string proposalSHA256;
    std::optional<std::string> payloadSHA256;
    std::uint64_t fence = 0;
    /// The earlier of evaluation time plus 30 seconds and the grant's end.
    Date expiresAt;

    bool operator==(const GeneralTaskExecutionPermit&) const = default;
};

/// Why a proposal was refused. Raw values equal the case names.
enum class GeneralTaskPermitDenial {
    invalidGrant,
    staleGrant,
    expiredGrant,
    wrongTask,
    unregisteredCapability,
    operationOutsideGrant,
    resourceOutsideGrant,
    dataFlowOutsideGrant,
    privateDataEgress,
    budgetExceeded,
    exactApprovalRequired,
    changedEffect,
    unsafeExecutionProfile,
};

inline constexpr std::array<GeneralTaskPermitDenial, 13> kAllGeneralTaskPermitDenials = {
    GeneralTaskPermitDenial::invalidGrant,          GeneralTaskPermitDenial::staleGrant,
    GeneralTaskPermitDenial::expiredGrant,          GeneralTaskPermitDenial::wrongTask,
    GeneralTaskPermitDenial::unregisteredCapability, GeneralTaskPermitDenial::operationOutsideGrant,
    GeneralTaskPermitDenial::resourceOutsideGrant,  GeneralTaskPermitDenial::dataFlowOutsideGrant,
    GeneralTaskPermitDenial::privateDataEgress,     GeneralTaskPermitDenial::budgetExceeded,
    GeneralTaskPermitDenial::exactApprovalRequired, GeneralTaskPermitDenial::changedEffect,
    GeneralTaskPermitDenial::unsafeExecutionProfile,
};

std::string_view toString(GeneralTaskPermitDenial denial);
/// The denial whose raw value is exactly `text`; nothing otherwise.
std::optional<GeneralTaskPermitDenial> permitDenialFromString(std::string_view text);

/// A permit, or the reason there is none.
class GeneralTaskPermitDecision {
public:
    static GeneralTaskPermitDecision allowed(GeneralTaskExecutionPermit permit) { return {std::move(permit)}; }
    static GeneralTaskPermitDecision denied(GeneralTaskPermitDenial denial) { return {denial}; }

    bool isAllowed() const { return std::holds_alternative<GeneralTaskExecutionPermit>(value_); }
    /// The permit when allowed, else null.
    const GeneralTaskExecutionPermit* permit() const { return std::get_if<GeneralTaskExecutionPermit>(&value_); }
    /// The denial when denied, else nothing.
    std::optional<GeneralTaskPermitDenial> denial() const {
        if (const auto* d = std::get_if<GeneralTaskPermitDenial>(&value_)) return *d;
        return std::nullopt;
    }

    bool operator==(const GeneralTaskPermitDecision&) const = default;

private:
    using Value = std::variant<GeneralTaskExecutionPermit, GeneralTaskPermitDenial>;
    GeneralTaskPermitDecision(Value value) : value_(std::move(value)) {}
    Value value_;
};

/// Decides, as a pure function, whether a step proposal may act now under
/// its task's grant. Stores and reads nothing; the only non-deterministic
/// part of an answer is a permit's nonce. Safe on any thread.
class GeneralGrantEvaluator {
public:
    GeneralGrantEvaluator() = delete;

    /// How long a permit lives at most.
    static constexpr double kPermitLifetimeSeconds = 30;

    /// The permit, or the denial of the first check that fails, in the
    /// order: grant validity, grant currency, task and run, capability
    /// registration, unsafe operations, rules by capability, operation,
    /// resources and sink, sink suitability, private egress, budget, effect
    /// identity, rule choice, exact approval (send, publish, purchase and
    /// delete only; ignored otherwise), proposal digest. Never throws.
    static GeneralTaskPermitDecision evaluate(const GeneralTaskStepProposal& proposal,
                                              const kit::GeneralTaskAuthorityManifest& grant,
                                              const GeneralTaskAuthorityContext& context,
                                              const std::optional<GeneralTaskExactEffectApproval>& exactApproval);

    /// Whether a derived grant stays within the authority of its parent at
    /// `instant`: both valid, linked, on the same policy and revocation
    /// generation, inside the parent's window, budget and resources, and
    /// every child rule covered by one parent rule. Never throws.
    static bool childIsWithinParent(const kit::GeneralTaskAuthorityManifest& child,
                                    const kit::GeneralTaskAuthorityManifest& parent, Date instant);
};

} // namespace vesk::tasks
