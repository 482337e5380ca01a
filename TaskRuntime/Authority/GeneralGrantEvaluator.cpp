#include "TaskRuntime/Authority/GeneralGrantEvaluator.h"

#include "Base/Json/Enum.h"
#include "Base/Text/TextEquality.h"
#include "TaskRuntime/Digests/TaskDigests.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk::tasks {

namespace {

using Denial = GeneralTaskPermitDenial;
using Operation = kit::GeneralTaskOperation;
using SinkKind = kit::GeneralTaskDataSink::Kind;
using Rule = kit::GeneralTaskAuthorityRule;
using Manifest = kit::GeneralTaskAuthorityManifest;

constexpr std::pair<Denial, std::string_view> kDenialRaw[] = {
    {Denial::invalidGrant, "invalidGrant"},
    {Denial::staleGrant, "staleGrant"},
    {Denial::expiredGrant, "expiredGrant"},
    {Denial::wrongTask, "wrongTask"},
    {Denial::unregisteredCapability, "unregisteredCapability"},
    {Denial::operationOutsideGrant, "operationOutsideGrant"},
    {Denial::resourceOutsideGrant, "resourceOutsideGrant"},
    {Denial::dataFlowOutsideGrant, "dataFlowOutsideGrant"},
    {Denial::privateDataEgress, "privateDataEgress"},
    {Denial::budgetExceeded, "budgetExceeded"},
    {Denial::exactApprovalRequired, "exactApprovalRequired"},
    {Denial::changedEffect, "changedEffect"},
    {Denial::unsafeExecutionProfile, "unsafeExecutionProfile"},
};
constexpr json::EnumTable<Denial> kDenialTable{"GeneralTaskPermitDenial", kDenialRaw};

bool isOutward(Operation operation) {
    return operation == Operation::remoteCreate || operation == Operation::remoteUpdate ||
           operation == Operation::send || operation == Operation::publish || operation == Operation::purchase;
}

bool isLocalCreation(Operation operation) {
    return operation == Operation::createCandidate || operation == Operation::createPrivateFile;
}

template <class Container, class T>
bool contains(const Container& container, const T& value) {
    return std::find(container.begin(), container.end(), value) != container.end();
}

template <class Small, class Large>
bool allAmong(const Small& small, const Large& large) {
    return std::all_of(small.begin(), small.end(), [&](const auto& each) { return contains(large, each); });
}

/// The enabled version of `capabilityID`; capability texts compare as
/// Unicode text (canonical equivalence).
std::optional<std::uint32_t> enabledVersion(const std::map<std::string, std::uint32_t>& enabled,
                                            const std::string& capabilityID) {
    if (auto found = enabled.find(capabilityID); found != enabled.end()) return found->second;
    for (const auto& [id, version] : enabled) {
        if (text::textEqual(id, capabilityID)) return version;
    }
    return std::nullopt;
}

/// Steps 1 and 2: the grant is valid now and is the one the store expects.
/// Gives the grant digest, or the denial.
std::variant<std::string, Denial> checkGrant(const Manifest& grant, const GeneralTaskAuthorityContext& context) {
    try {
        grant.validate(context.now);
    } catch (const kit::GeneralTaskAuthorityError& error) {
        return error.errorCase() == kit::GeneralTaskAuthorityErrorCase::expired ? Denial::expiredGrant
                                                                                : Denial::invalidGrant;
    } catch (...) {
        return Denial::invalidGrant;
    }
    std::string digest;
    try {
        digest = grant.canonicalSHA256();
    } catch (...) {
        return Denial::staleGrant;
    }
    if (digest != context.expectedGrantSHA256 || grant.policyVersion != context.currentPolicyVersion ||
        grant.revocationGeneration != context.currentRevocationGeneration) {
        return Denial::staleGrant;
    }
    return digest;
}

/// Steps 6 to 9: the rules that allow this capability, operation, resources
/// and sink, in grant order; or the denial of the first filter that empties.
std::variant<std::vector<const Rule*>, Denial> matchingRules(const GeneralTaskStepProposal& proposal,
                                                             const Manifest& grant) {
    std::vector<const Rule*> rules;
    for (const auto& rule : grant.rules) {
        if (text::textEqual(rule.capabilityID, proposal.capabilityID) &&
            rule.capabilityVersion == proposal.capabilityVersion) {
            rules.push_back(&rule);
        }
    }
    auto keep = [&rules](auto predicate) {
        std::erase_if(rules, [&](const Rule* rule) { return !predicate(*rule); });
        return !rules.empty();
    };
    if (rules.empty()) return Denial::operationOutsideGrant;
    if (!keep([&](const Rule& rule) { return contains(rule.operations, proposal.operation); })) {
        return Denial::operationOutsideGrant;
    }
    if (!keep([&](const Rule& rule) {
            return !proposal.resourceIDs.empty() && allAmong(proposal.resourceIDs, rule.resourceIDs) &&
                   allAmong(proposal.sourceIDs, rule.resourceIDs);
        })) {
        return Denial::resourceOutsideGrant;
    }
    if (!keep([&](const Rule& rule) { return contains(rule.allowedSinks, proposal.sink); })) {
        return Denial::dataFlowOutsideGrant;
    }
    return rules;
}

/// Step 12.
bool withinBudget(const GeneralTaskStepProposal& proposal, const kit::GeneralTaskBudgetCeiling& budget,
                  const GeneralTaskAuthorityContext& context) {
    if (context.activeSeconds >= budget.maximumActiveSeconds) return false;
    if (proposal.estimatedCostUnits > budget.maximumCostUnits) return false;
    return context.consumedCostUnits <= budget.maximumCostUnits - proposal.estimatedCostUnits;
}

/// Step 16, for the operations that need it.
std::optional<Denial> checkExactApproval(const GeneralTaskStepProposal& proposal,
                                         const std::optional<GeneralTaskExactEffectApproval>& approval,
                                         Date now) {
    if (!kit::requiresExactEffectApproval(proposal.operation)) return std::nullopt;
    if (!approval) return Denial::exactApprovalRequired;
    const bool matches = approval->taskID == proposal.taskID && proposal.effectID &&
                         *proposal.effectID == approval->effectID && proposal.payloadSHA256 &&
                         *proposal.payloadSHA256 == approval->payloadSHA256 &&
                         isLowerHexSHA256(approval->presentationSHA256) && proposal.previewSHA256 &&
                         *proposal.previewSHA256 == approval->presentationSHA256 && now < approval->expiresAt;
    if (!matches) return Denial::changedEffect;
    return std::nullopt;
}

} // namespace

std::string_view toString(GeneralTaskPermitDenial denial) { return kDenialTable.toString(denial); }

std::optional<GeneralTaskPermitDenial> permitDenialFromString(std::string_view text) {
    return kDenialTable.fromString(text);
}

GeneralTaskPermitDecision GeneralGrantEvaluator::evaluate(
    const GeneralTaskStepProposal& proposal, const Manifest& grant, const GeneralTaskAuthorityContext& context,
    const std::optional<GeneralTaskExactEffectApproval>& exactApproval) {
    using Decision = GeneralTaskPermitDecision;

    auto grantCheck = checkGrant(grant, context);
    if (const auto* denial = std::get_if<Denial>(&grantCheck)) return Decision::denied(*denial);
    const std::string grantSHA256 = std::get<std::string>(std::move(grantCheck));

    if (proposal.taskID != grant.taskID || proposal.runID != grant.runID) return Decision::denied(Denial::wrongTask);
    const auto version = enabledVersion(context.enabledCapabilityVersions, proposal.capabilityID);
    if (!version || *version != proposal.capabilityVersion) return Decision::denied(Denial::unregisteredCapability);
    if (proposal.operation == Operation::guiInput || proposal.operation == Operation::executeCode) {
        return Decision::denied(Denial::unsafeExecutionProfile);
    }

    auto ruleMatch = matchingRules(proposal, grant);
    if (const auto* denial = std::get_if<Denial>(&ruleMatch)) return Decision::denied(*denial);
    const auto& rules = std::get<std::vector<const Rule*>>(ruleMatch);

    const SinkKind sinkKind = proposal.sink.kind;
    if ((isOutward(proposal.operation) && sinkKind != SinkKind::connectedProvider) ||
        (isLocalCreation(proposal.operation) && sinkKind != SinkKind::local)) {
        return Decision::denied(Denial::dataFlowOutsideGrant);
    }
    if (context.containsPrivateEvidence && sinkKind == SinkKind::publicWeb) {
        return Decision::denied(Denial::privateDataEgress);
    }
    if (!withinBudget(proposal, grant.budget, context)) return Decision::denied(Denial::budgetExceeded);

    const Rule* chosen = nullptr;
    if (!proposal.effectID) {
        if (proposal.operation != Operation::read && proposal.operation != Operation::compute) {
            return Decision::denied(Denial::changedEffect);
        }
        chosen = rules.front();
    } else {
        if (!proposal.payloadSHA256 || !isLowerHexSHA256(*proposal.payloadSHA256)) {
            return Decision::denied(Denial::changedEffect);
        }
        if (context.consumedEffects >= grant.budget.maximumEffects) return Decision::denied(Denial::budgetExceeded);
        for (const Rule* rule : rules) {
            const auto used = context.consumedEffectsByRule.find(rule->id);
            const std::uint32_t count = used == context.consumedEffectsByRule.end() ? 0 : used->second;
            if (count < rule->maximumEffects) {
                chosen = rule;
                break;
            }
        }
        if (!chosen) return Decision::denied(Denial::budgetExceeded);
    }

    if (auto denial = checkExactApproval(proposal, exactApproval, context.now)) return Decision::denied(*denial);

    std::string proposalSHA256;
    try {
        proposalSHA256 = proposal.canonicalSHA256();
    } catch (...) {
        return Decision::denied(Denial::changedEffect);
    }

    const Date lifetimeEnd = context.now.addingTimeInterval(kPermitLifetimeSeconds);
    return Decision::allowed({
        .nonce = UUID::random(),
        .taskID = proposal.taskID,
        .runID = proposal.runID,
        .stepID = proposal.stepID,
        .effectID = proposal.effectID,
        .ruleID = chosen->id,
        .grantID = grant.id,
        .grantSHA256 = grantSHA256,
        .proposalSHA256 = std::move(proposalSHA256),
        .payloadSHA256 = proposal.payloadSHA256,
        .fence = context.currentFence,
        .expiresAt = grant.expiresAt <= lifetimeEnd ? grant.expiresAt : lifetimeEnd,
    });
}

namespace {

bool isValidAt(const Manifest& grant, Date instant) {
    try {
        grant.validate(instant);
        return true;
    } catch (...) {
        return false;
    }
}

/// A parent rule that allows at least what `child` allows.
bool covers(const Rule& parent, const Rule& child) {
    return text::textEqual(parent.capabilityID, child.capabilityID) &&
           parent.capabilityVersion == child.capabilityVersion && allAmong(child.operations, parent.operations) &&
           allAmong(child.resourceIDs, parent.resourceIDs) && allAmong(child.allowedSinks, parent.allowedSinks) &&
           parent.maximumEffects >= child.maximumEffects;
}

} // namespace

bool GeneralGrantEvaluator::childIsWithinParent(const Manifest& child, const Manifest& parent, Date instant) {
    if (!isValidAt(child, instant) || !isValidAt(parent, instant)) return false;
    if (!child.parentGrantID || *child.parentGrantID != parent.id) return false;
    if (child.policyVersion != parent.policyVersion || child.revocationGeneration != parent.revocationGeneration) {
        return false;
    }
    if (child.issuedAt < parent.issuedAt || child.expiresAt > parent.expiresAt) return false;
    const auto& c = child.budget;
    const auto& p = parent.budget;
    if (c.maximumActiveSeconds > p.maximumActiveSeconds || c.maximumCostUnits > p.maximumCostUnits ||
        c.maximumEffects > p.maximumEffects) {
        return false;
    }
    if (!allAmong(child.resources, parent.resources)) return false;
    return std::all_of(child.rules.begin(), child.rules.end(), [&](const Rule& rule) {
        return std::any_of(parent.rules.begin(), parent.rules.end(),
                           [&](const Rule& candidate) { return covers(candidate, rule); });
    });
}

} // namespace vesk::tasks
