#pragma once

#include "AgentRuntime/Tools/RiskTier.h"
#include "AgentRuntime/Tools/ToolExecutionReceipt.h"
#include "AgentRuntime/Tools/ToolMutationEffect.h"
#include "AgentRuntime/Tools/UserGestureToken.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

struct ToolCatalogueEntry;

/// A capability the model can invoke during a turn. A tool is immutable once
/// built; its collaborators are injected at construction. Calls may come
/// from several threads at once, so every tool tolerates concurrent calls of
/// itself.
class AgentTool {
public:
    virtual ~AgentTool() = default;

    /// The wire name the model sees; unique within a registry.
    virtual const std::string& name() const = 0;
    /// The description sent to the model.
    virtual const std::string& description() const = 0;
    /// The JSON Schema of the input object, sent verbatim.
    virtual const std::string& inputSchemaJSON() const = 0;
    virtual RiskTier tier() const = 0;
    /// The effect every successful call commits. No tool of the system
    /// declares one; tools report what they committed in their receipts.
    virtual std::optional<ToolMutationEffect> declaredMutationEffect() const { return std::nullopt; }

    /// Runs the call on the model's input text exactly as produced and gives
    /// the result text. Malformed input fails with `ToolError::badInput`;
    /// other failures are the tool's own errors.
    virtual std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const = 0;

    /// The call with everything it hands back. Default: `execute`, with the
    /// declared effect as `committedEffect`.
    virtual ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                                    const std::optional<UserGestureToken>& gesture) const {
        ToolExecutionReceipt receipt(execute(inputJSON, gesture));
        receipt.committedEffect = declaredMutationEffect();
        return receipt;
    }
};

/// A built-in tool: its name, description, schema and tier are the
/// catalogue's entry under `name` (ToolCatalogue), fixed at construction.
class CatalogueTool : public AgentTool {
public:
    const std::string& name() const override;
    const std::string& description() const override;
    const std::string& inputSchemaJSON() const override;
    RiskTier tier() const override;

protected:
    /// The entry of `name`; a name the catalogue lacks is a programming
    /// error (std::logic_error).
    explicit CatalogueTool(std::string_view name);

private:
    const ToolCatalogueEntry* entry_;
};

} // namespace vesk::agent
