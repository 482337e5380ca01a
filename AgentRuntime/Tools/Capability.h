#pragma once
// Capability manifests and their resolution: what each tool offers, and
// which tools a model round may be given.

#include "AgentRuntime/Policies/TaskExecutionIntent.h"
#include "AgentRuntime/Tools/RiskTier.h"
#include "Base/Core/Error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::agent {

class AgentTool;
struct CapabilityContext;

/// What one capability offers and needs. Equal field by field.
struct CapabilityManifest {
    enum class OutputKind { text, visual, guidance, action };
    enum class RejectionReason { screenRequired, cloudRequired, privacyBlocked, riskNotAllowed, costLimited,
                                 effectNotRequested };

    std::string id;
    std::vector<std::string> toolNames;
    std::set<OutputKind> outputKinds;
    bool requiresScreen = false;
    bool requiresCloud = false;
    /// Never negative.
    std::int64_t estimatedLatencyMilliseconds = 0;
    /// Never negative.
    std::int64_t estimatedCostUnits = 0;
    RiskTier minimumRiskTier = RiskTier::read;
    /// Larger comes first among eligible manifests.
    std::int64_t priority = 0;

    /// Negative estimates are stored as 0; nothing else is checked.
    CapabilityManifest(std::string id, std::vector<std::string> toolNames, std::set<OutputKind> outputKinds,
                       bool requiresScreen, bool requiresCloud, std::int64_t estimatedLatencyMilliseconds,
                       std::int64_t estimatedCostUnits, RiskTier minimumRiskTier, std::int64_t priority);

    /// The first failing check against the context (screen, screen privacy,
    /// cloud, risk tier, cost, then the effect rule of an `answer` intent),
    /// or nothing when the manifest is eligible.
    std::optional<RejectionReason> rejectionReason(const CapabilityContext& context) const;

    /// The default manifest of a tool, from its name, tier and declared effect.
    static CapabilityManifest of(const AgentTool& tool);

    bool operator==(const CapabilityManifest&) const = default;
};

inline constexpr std::pair<CapabilityManifest::OutputKind, std::string_view> kCapabilityOutputKindRaw[] = {
    {CapabilityManifest::OutputKind::text, "text"},
    {CapabilityManifest::OutputKind::visual, "visual"},
    {CapabilityManifest::OutputKind::guidance, "guidance"},
    {CapabilityManifest::OutputKind::action, "action"},
};
constexpr std::string_view toString(CapabilityManifest::OutputKind kind) { return rawCode(kCapabilityOutputKindRaw, kind); }

inline constexpr std::pair<CapabilityManifest::RejectionReason, std::string_view> kCapabilityRejectionReasonRaw[] = {
    {CapabilityManifest::RejectionReason::screenRequired, "screenRequired"},
    {CapabilityManifest::RejectionReason::cloudRequired, "cloudRequired"},
    {CapabilityManifest::RejectionReason::privacyBlocked, "privacyBlocked"},
    {CapabilityManifest::RejectionReason::riskNotAllowed, "riskNotAllowed"},
    {CapabilityManifest::RejectionReason::costLimited, "costLimited"},
    {CapabilityManifest::RejectionReason::effectNotRequested, "effectNotRequested"},
};
constexpr std::string_view toString(CapabilityManifest::RejectionReason reason) {
    return rawCode(kCapabilityRejectionReasonRaw, reason);
}

/// The facts of one model round that manifests are matched against.
struct CapabilityContext {
    std::string utterance;
    bool hasCurrentScreen = false;
    bool screenPrivacyAllowed = false;
    bool cloudAvailable = false;
    RiskTier maximumRiskTier = RiskTier::read;
    /// Never negative; callers without a limit pass the largest integer.
    std::int64_t remainingCostUnits = 0;
    TaskExecutionIntent executionIntent = TaskExecutionIntent::answer;

    /// A negative `remainingCostUnits` is stored as 0. The intent is given
    /// by the caller until the turn policies can derive it from the utterance.
    CapabilityContext(std::string utterance, bool hasCurrentScreen, bool screenPrivacyAllowed, bool cloudAvailable,
                      RiskTier maximumRiskTier, std::int64_t remainingCostUnits, TaskExecutionIntent executionIntent);

    bool operator==(const CapabilityContext&) const = default;
};

/// The resolver's answer.
struct CapabilitySelection {
    /// Manifests that passed every check, in preference order.
    std::vector<CapabilityManifest> eligible;
    /// One reason per rejected manifest id.
    std::map<std::string, CapabilityManifest::RejectionReason> rejected;

    bool operator==(const CapabilitySelection&) const = default;
};

struct CapabilityResolver {
    CapabilityResolver() = delete;

    /// Each manifest is eligible or rejected (a later rejection of the same id
    /// replaces an earlier one); the eligible ones sorted stably by priority
    /// (larger first), latency (smaller first), then id.
    static CapabilitySelection resolve(const std::vector<CapabilityManifest>& manifests,
                                       const CapabilityContext& context);
};

} // namespace vesk::agent
