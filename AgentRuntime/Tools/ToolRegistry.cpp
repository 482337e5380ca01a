#include "AgentRuntime/Tools/ToolRegistry.h"

#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpan.h"

#include <algorithm>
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

namespace {

std::vector<CapabilityManifest> manifestsOf(const std::vector<std::shared_ptr<const AgentTool>>& tools) {
    std::vector<CapabilityManifest> out;
    out.reserve(tools.size());
    for (const auto& tool : tools) out.push_back(CapabilityManifest::of(*tool));
    return out;
}

} // namespace

std::vector<std::shared_ptr<const AgentTool>> ToolRegistry::snapshot() const {
    return tools_.read([](const auto& tools) {
        std::vector<std::shared_ptr<const AgentTool>> out;
        out.reserve(tools.size());
        for (const auto& entry : tools) out.push_back(entry.second);
        return out;
    });
}

CapabilitySelection ToolRegistry::capabilitySelection(const CapabilityContext& context) const {
    return CapabilityResolver::resolve(manifestsOf(snapshot()), context);
}

std::vector<models::ToolDefinition> ToolRegistry::definitions(const CapabilityContext& context) const {
    const auto tools = snapshot();
    std::set<std::string, std::less<>> allowed;
    for (const auto& manifest : CapabilityResolver::resolve(manifestsOf(tools), context).eligible) {
        allowed.insert(manifest.toolNames.begin(), manifest.toolNames.end());
    }
    // The snapshot is in name order.
    std::vector<models::ToolDefinition> out;
    for (const auto& tool : tools) {
        if (allowed.contains(tool->name())) out.push_back({tool->name(), tool->description(), tool->inputSchemaJSON()});
    }
    return out;
}

std::string ToolRegistry::execute(std::string_view name, std::string_view inputJSON,
                                  const std::optional<UserGestureToken>& gesture) const {
    return executeWithReceipt(name, inputJSON, gesture).output;
}

namespace {

constexpr std::size_t kMaxSearchQueryCharacters = 300;

bool keysWithin(const json::Value& input, std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : input.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
    }
    return true;
}

bool absentOrText(const json::Value& input, std::string_view key) {
    const auto found = input.find(key);
    return found == input.end() || found->is_string();
}

std::optional<std::string> searchKey(const json::Value& input) {
    if (!keysWithin(input, {"query", "freshness", "language"})) return std::nullopt;
    const auto query = input.find("query");
    if (query == input.end() || !query->is_string()) return std::nullopt;
    const auto& text = query->get_ref<const std::string&>();
    if (text::trimmingWhitespaceAndNewlines(text).empty() || text::characterCount(text) > kMaxSearchQueryCharacters) {
        return std::nullopt;
    }
    if (!absentOrText(input, "freshness") || !absentOrText(input, "language")) return std::nullopt;
    return "search:" + text::trimmingWhitespaceAndNewlines(text::lowercased(text));
}

std::optional<std::string> pageKey(const json::Value& input, const std::set<std::string>& knownURLs) {
    if (!keysWithin(input, {"urls", "focus"})) return std::nullopt;
    const auto urls = input.find("urls");
    if (urls == input.end() || !urls->is_array() || urls->size() != 1 || !urls->front().is_string()) {
        return std::nullopt;
    }
    const auto address = WebURL::publicWebURL(urls->front().get_ref<const std::string&>());
    if (!address || !knownURLs.contains(address->absoluteString)) return std::nullopt;
    if (!absentOrText(input, "focus")) return std::nullopt;
    return "page:" + address->absoluteString;
}

bool isPublicReadTier(const AgentTool& tool) {
    return tool.tier() == RiskTier::read && !tool.declaredMutationEffect();
}

} // namespace

std::optional<std::string> ToolRegistry::independentPublicReadKey(std::string_view name, std::string_view inputJSON,
                                                                  const std::set<std::string>& knownURLs) const {
    const auto tool = lookup(name);
    if (!tool || !isPublicReadTier(*tool)) return std::nullopt;
    try {
        const auto input = ToolInput::decode(inputJSON);
        if (dynamic_cast<const SearchWebTool*>(tool.get())) return searchKey(input);
        if (dynamic_cast<const ReadWebPagesTool*>(tool.get())) return pageKey(input, knownURLs);
    } catch (const std::exception&) {
        // Input that does not decode, or text that is not valid, gives no key.
    }
    return std::nullopt;
}

PreparedPublicWebRead ToolRegistry::prepareIndependentPublicRead(std::string_view name,
                                                                 std::string_view inputJSON) const {
    const auto tool = lookup(name);
    if (tool && isPublicReadTier(*tool)) {
        if (const auto* search = dynamic_cast<const SearchWebTool*>(tool.get())) {
            return search->preparePublicRead(inputJSON);
        }
        if (const auto* pages = dynamic_cast<const ReadWebPagesTool*>(tool.get())) {
            return pages->preparePublicRead(inputJSON, true);
        }
    }
    throw ToolError::unknownTool(std::string(name));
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
