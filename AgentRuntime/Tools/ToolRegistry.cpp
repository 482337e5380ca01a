#include "AgentRuntime/Tools/ToolRegistry.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <exception>

namespace vesk::agent {

ToolRegistry::ToolRegistry(AuditSink audit, std::shared_ptr<const Clock> clock,
                           kit::DeveloperTaskTraceEnvironment trace)
    : audit_(std::move(audit)), clock_(std::move(clock)), trace_(std::move(trace)) {}

void ToolRegistry::registerTool(std::shared_ptr<const AgentTool> tool) {
    if (!tool) return;
    auto name = tool->name();
    tools_.withLock([&](auto& tools) { tools.insert_or_assign(std::move(name), std::move(tool)); });
}

std::vector<models::ToolDefinition> ToolRegistry::definitions() const {
    return tools_.read([](const auto& tools) {
        std::vector<models::ToolDefinition> out;
        out.reserve(tools.size());
        // The map keeps names in ascending byte order.
        for (const auto& [name, tool] : tools) {
            out.push_back({name, tool->description(), tool->inputSchemaJSON()});
        }
        return out;
    });
}

std::string ToolRegistry::execute(std::string_view name, std::string_view inputJSON,
                                  const std::optional<UserGestureToken>& gesture) const {
    return executeWithReceipt(name, inputJSON, gesture).output;
}

std::shared_ptr<const AgentTool> ToolRegistry::lookup(std::string_view name) const {
    return tools_.read([&](const auto& tools) -> std::shared_ptr<const AgentTool> {
        const auto found = tools.find(name);
        return found == tools.end() ? nullptr : found->second;
    });
}

ToolExecutionReceipt ToolRegistry::executeWithReceipt(std::string_view name, std::string_view inputJSON,
                                                      const std::optional<UserGestureToken>& gesture) const {
    // Opened before the lookup so refusals are timed too.
    const auto span = kit::DeveloperTaskTrace::beginSpan(kit::DeveloperTaskSpanOperation::tool, std::nullopt,
                                                         std::nullopt, trace_);
    try {
        auto receipt = run(name, inputJSON, gesture);
        if (span) span->finish(kit::DeveloperTaskSpanOutcome::returned);
        return receipt;
    } catch (...) {
        if (span) {
            span->finish(CancellationToken::current().isCancelled() ? kit::DeveloperTaskSpanOutcome::cancelled
                                                                     : kit::DeveloperTaskSpanOutcome::failed);
        }
        throw;
    }
}

ToolExecutionReceipt ToolRegistry::run(std::string_view name, std::string_view inputJSON,
                                       const std::optional<UserGestureToken>& gesture) const {
    const auto tool = lookup(name);
    if (!tool) throw ToolError::unknownTool(std::string(name));
    const auto tier = tool->tier();
    if (tier == RiskTier::irreversible) throw ToolError::tierThreeBlocked(std::string(name));
    if (tier == RiskTier::modifyExternal && !(gesture && gesture->isFresh(*clock_))) {
        throw ToolError::gestureRequired(std::string(name));
    }

    auto receipt = tool->executeWithReceipt(inputJSON, gesture);

    if (tier == RiskTier::modifyExternal || receipt.committedEffect) {
        const auto now = clock_->now();
        kit::AuditLogEntry entry(UUIDv7::generate(now), now.unixMillis(),
                                 receipt.committedEffect ? "tool_commit" : "tool_exec", std::nullopt, {},
                                 auditDetail(name, tier, receipt.committedEffect));
        if (audit_) audit_(entry);
    }
    return receipt;
}

std::optional<std::string> ToolRegistry::auditDetail(std::string_view name, RiskTier tier,
                                                     const std::optional<ToolMutationEffect>& effect) {
    try {
        json::Value detail = json::Value::object();
        detail["tool"] = std::string(name);
        detail["tier"] = rawValue(tier);
        if (effect) detail["effect"] = std::string(toString(effect->kind));
        return json::write(detail);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vesk::agent
