#pragma once

#include "AgentRuntime/Tools/AgentTool.h"
#include "Base/Time/Clock.h"
#include "Memory/Store/MemoryStore.h"

#include <memory>

namespace vesk::agent {

/// "get_entity": a compact dossier of one stored subject, by name. It answers
/// only for a name that resolves to exactly one live entity, reads under the
/// cloud-content policy, and re-reads the entity, the policy and every source
/// card at the end: a change while it reads repeats the lookup once, a
/// second change gives a message asking for another try.
class GetEntityTool final : public CatalogueTool {
public:
    explicit GetEntityTool(std::shared_ptr<memory::MemoryStore> store,
                           std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

private:
    ToolExecutionReceipt lookup(std::string_view inputJSON) const;
    ToolExecutionReceipt lookup(const std::string& name, bool mayRetry) const;

    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
};

} // namespace vesk::agent
