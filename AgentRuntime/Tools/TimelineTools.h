#pragma once
// The timeline and screen-time tools over the memory database, and the
// per-turn snapshot of the trusted user request that other tools read.

#include "AgentRuntime/Tools/AgentTool.h"
#include "AgentRuntime/Tools/ToolCalendar.h"
#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"
#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Policies/Context/NowSnapshot.h"

#include <memory>
#include <optional>

namespace vesk::agent {

/// The current-context snapshot bound for the trusted user request of the
/// turn; nothing when none is bound.
struct TrustedUserRequestTurn {
    static const TaskLocal<std::optional<kit::NowSnapshot>>& storage();
    static std::optional<kit::NowSnapshot> snapshot() { return storage().get(); }
};

/// "get_timeline": the work sessions of a range (the last 24 hours by
/// default) as text for the model, at most about 10,000 characters.
class GetTimelineTool final : public CatalogueTool {
public:
    explicit GetTimelineTool(std::shared_ptr<memory::MemoryStore> store,
                             std::shared_ptr<const Clock> clock = SystemClock::shared(),
                             ToolCalendar calendar = ToolCalendar());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;

private:
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
    ToolCalendar calendar_;
};

/// "get_screen_time": a screen-time visual (apps or productive hours) with a
/// short answer, in English or Norwegian.
class GetScreenTimeTool final : public CatalogueTool {
public:
    explicit GetScreenTimeTool(std::shared_ptr<memory::MemoryStore> store,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               ToolCalendar calendar = ToolCalendar());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

    ToolExecutionReceipt report(std::string_view inputJSON) const;

    /// Minutes for display: "45 min", "2h 5m" / "2 t 5 min", "2h" / "2 t".
    static std::string duration(double minutes, bool norwegian);

private:
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
    ToolCalendar calendar_;
};

} // namespace vesk::agent
