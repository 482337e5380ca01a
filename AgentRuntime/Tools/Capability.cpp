#include "AgentRuntime/Tools/Capability.h"

#include "AgentRuntime/Tools/AgentTool.h"

#include <algorithm>
#include <array>

namespace vesk::agent {

namespace {

using Kind = CapabilityManifest::OutputKind;
using Reason = CapabilityManifest::RejectionReason;

constexpr std::array<std::string_view, 9> kVisualTools{
    "render_visual",  "get_weather",     "get_clock", "convert_currency", "calculate_calendar_date",
    "convert_unit",   "get_screen_time", "get_map",   "get_app_state"};

bool contains(const auto& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

CapabilityManifest::CapabilityManifest(std::string id, std::vector<std::string> toolNames,
                                       std::set<OutputKind> outputKinds, bool requiresScreen, bool requiresCloud,
                                       std::int64_t estimatedLatencyMilliseconds, std::int64_t estimatedCostUnits,
                                       RiskTier minimumRiskTier, std::int64_t priority)
    : id(std::move(id)),
      toolNames(std::move(toolNames)),
      outputKinds(std::move(outputKinds)),
      requiresScreen(requiresScreen),
      requiresCloud(requiresCloud),
      estimatedLatencyMilliseconds(std::max<std::int64_t>(0, estimatedLatencyMilliseconds)),
      estimatedCostUnits(std::max<std::int64_t>(0, estimatedCostUnits)),
      minimumRiskTier(minimumRiskTier),
      priority(priority) {}

std::optional<Reason> CapabilityManifest::rejectionReason(const CapabilityContext& context) const {
    if (requiresScreen && !context.hasCurrentScreen) return Reason::screenRequired;
    if (requiresScreen && !context.screenPrivacyAllowed) return Reason::privacyBlocked;
    if (requiresCloud && !context.cloudAvailable) return Reason::cloudRequired;
    if (context.maximumRiskTier < minimumRiskTier) return Reason::riskNotAllowed;
    if (context.remainingCostUnits < estimatedCostUnits) return Reason::costLimited;
    if (context.executionIntent != TaskExecutionIntent::answer) return std::nullopt;
    if (minimumRiskTier == RiskTier::read && !outputKinds.contains(Kind::action)) return std::nullopt;
    return Reason::effectNotRequested;
}

CapabilityManifest CapabilityManifest::of(const AgentTool& tool) {
    const std::string& name = tool.name();
    if (name == "find_files") return {name, {name}, {Kind::text}, false, false, 2000, 0, RiskTier::read, 0};
    if (name == "open_found_file") return {name, {name}, {Kind::action}, false, false, 100, 0, RiskTier::read, 0};
    Kind kind = Kind::text;
    if (name == "start_screen_guidance") {
        kind = Kind::guidance;
    } else if (contains(kVisualTools, name)) {
        kind = Kind::visual;
    } else if (tool.tier() != RiskTier::read || tool.declaredMutationEffect() || name == "start_computer_use_session" ||
               name == "request_mac_action") {
        kind = Kind::action;
    }
    const bool screen = name == "start_screen_guidance";
    const bool visual = kind == Kind::visual;
    return {name,         {name},       {kind}, screen, name == "render_visual", visual ? 180 : 80, screen ? 2 : 0,
            tool.tier(), visual ? 10 : 0};
}

CapabilityContext::CapabilityContext(std::string utterance, bool hasCurrentScreen, bool screenPrivacyAllowed,
                                     bool cloudAvailable, RiskTier maximumRiskTier, std::int64_t remainingCostUnits,
                                     TaskExecutionIntent executionIntent)
    : utterance(std::move(utterance)),
      hasCurrentScreen(hasCurrentScreen),
      screenPrivacyAllowed(screenPrivacyAllowed),
      cloudAvailable(cloudAvailable),
      maximumRiskTier(maximumRiskTier),
      remainingCostUnits(std::max<std::int64_t>(0, remainingCostUnits)),
      executionIntent(executionIntent) {}

CapabilitySelection CapabilityResolver::resolve(const std::vector<CapabilityManifest>& manifests,
                                                const CapabilityContext& context) {
    CapabilitySelection selection;
    for (const auto& manifest : manifests) {
        if (const auto reason = manifest.rejectionReason(context)) {
            selection.rejected.insert_or_assign(manifest.id, *reason);
        } else {
            selection.eligible.push_back(manifest);
        }
    }
    std::stable_sort(selection.eligible.begin(), selection.eligible.end(),
                     [](const CapabilityManifest& a, const CapabilityManifest& b) {
                         if (a.priority != b.priority) return a.priority > b.priority;
                         if (a.estimatedLatencyMilliseconds != b.estimatedLatencyMilliseconds) {
                             return a.estimatedLatencyMilliseconds < b.estimatedLatencyMilliseconds;
                         }
                         return a.id < b.id;
                     });
    return selection;
}

} // namespace vesk::agent
