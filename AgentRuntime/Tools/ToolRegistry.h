#pragma once

#include "AgentRuntime/Tools/AgentTool.h"
#include "AgentRuntime/Tools/Capability.h"
#include "AgentRuntime/Tools/PublicWebRead.h"
#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Clock.h"
#include "ModelClients/Vocabulary/ChatMessage.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::agent {

/// The one place where tools are looked up and run by name.
///
/// A call of an unknown name fails; a tier-3 tool never runs; a tier-2 tool
/// runs only with a fresh user gesture. Each call is timed as a developer
/// trace span of operation `tool`, and every successful call of a tier-2 tool
/// or one whose receipt committed an effect is written to the audit sink
/// ("tool_commit" with an effect, else "tool_exec") before the receipt is
/// handed back.
///
/// Thread-safe: the table of tools sits behind one lock that is never held
/// while a tool or the audit sink runs, so several calls, registrations and
/// definition queries proceed at once. A call keeps the tool it looked up even
/// if a registration replaces it meanwhile.
class ToolRegistry {
public:
    /// Takes an audit entry; safe to call from any thread.
    using AuditSink = std::function<void(const kit::AuditLogEntry&)>;

    /// `clock` judges gestures and stamps audit entries; `trace` is where
    /// the call spans go (the developer timeline by default).
    explicit ToolRegistry(AuditSink audit, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                          kit::DeveloperTaskTraceEnvironment trace = kit::DeveloperTaskTraceEnvironment::shared());

    /// Stores `tool` under its name; the last registration of a name wins.
    void registerTool(std::shared_ptr<const AgentTool> tool);

    /// Every stored tool as (name, description, schema), sorted by name.
    std::vector<models::ToolDefinition> definitions() const;

    /// The stored tools that an eligible default manifest names under the
    /// context, as definitions sorted by name.
    std::vector<models::ToolDefinition> definitions(const CapabilityContext& context) const;

    /// The resolver's whole answer for the default manifests of the stored
    /// tools, taken in name order.
    CapabilitySelection capabilitySelection(const CapabilityContext& context) const;

    /// The `output` of `executeWithReceipt`.
    std::string execute(std::string_view name, std::string_view inputJSON,
                        const std::optional<UserGestureToken>& gesture) const;

    /// Runs one tool call under the tier and gesture rules (see the class).
    /// Fails with ToolError unknownTool, tierThreeBlocked or gestureRequired,
    /// or with the tool's own error unchanged; nothing is audited then.
    ToolExecutionReceipt executeWithReceipt(std::string_view name, std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const;

    /// The key of a call that reads one public web resource on its own, for
    /// the background runner to tell independent reads apart; nothing for any
    /// other call. Only a registered tool of tier read declaring no effect
    /// qualifies, recognised by type: the search tool with input keys among
    /// "query", "freshness", "language", a text query of 1-300 characters
    /// ("search:" + the query lower-cased, then trimmed), and text
    /// freshness and language; the page tool with input keys among "urls"
    /// and "focus", exactly one public web address that is in `knownURLs`
    /// ("page:" + the address), and a text focus. Never fails.
    std::optional<std::string> independentPublicReadKey(std::string_view name, std::string_view inputJSON,
                                                        const std::set<std::string>& knownURLs) const;

    /// The read of such a call prepared by its tool (the page tool reserves
    /// its character allowance), to be fetched and published by the caller.
    /// Fails with ToolError unknownTool for a name that is not a registered
    /// search or page tool of tier read declaring no effect; the tool's own
    /// errors pass through. Neither traced nor audited.
    PreparedPublicWebRead prepareIndependentPublicRead(std::string_view name, std::string_view inputJSON) const;

    /// The audit detail: compact JSON with sorted keys, "effect" (only with
    /// an effect), "tier" (raw value) and "tool".
    static std::optional<std::string> auditDetail(std::string_view name, RiskTier tier,
                                                  const std::optional<ToolMutationEffect>& effect);

private:
    std::shared_ptr<const AgentTool> lookup(std::string_view name) const;
    /// The stored tools in name order.
    std::vector<std::shared_ptr<const AgentTool>> snapshot() const;
    ToolExecutionReceipt run(std::string_view name, std::string_view inputJSON,
                             const std::optional<UserGestureToken>& gesture) const;

    Guarded<std::map<std::string, std::shared_ptr<const AgentTool>, std::less<>>> tools_;
    AuditSink audit_;
    std::shared_ptr<const Clock> clock_;
    kit::DeveloperTaskTraceEnvironment trace_;
};

} // namespace vesk::agent
