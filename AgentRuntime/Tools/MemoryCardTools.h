#pragma once
// The moment, memory card, task and profile tools: a raw look at recent
// moments, saving an explicit memory card, creating an open task and writing
// a user-stated profile fact. They read and write memory only through the
// store, and none of them uses the gesture.

#include "AgentRuntime/Tools/AgentTool.h"
#include "Base/Time/Clock.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Store/MemoryStore.h"

#include <memory>
#include <set>
#include <string>

namespace vesk::agent {

/// "get_moments": the newest moments of the last minutes (at most 120), 40 at
/// most, oldest first, each with its time, app and window and the first 400
/// characters of its text.
class GetMomentsTool final : public CatalogueTool {
public:
    explicit GetMomentsTool(std::shared_ptr<memory::MemoryStore> store,
                            std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;

private:
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
};

/// "save_memory": saves one pinned card the user asked to remember, with its
/// embedding; an identical live card is not saved twice.
class SaveMemoryTool final : public CatalogueTool {
public:
    SaveMemoryTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const memory::Embedder> embedder,
                   std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

private:
    ToolExecutionReceipt save(std::string_view inputJSON) const;

    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const memory::Embedder> embedder_;
    std::shared_ptr<const Clock> clock_;
};

/// "create_task": creates one open task card; a second open task with the
/// same normalised title is refused. The title claim and the card are
/// written in one store transaction, so concurrent calls with one title
/// create one task.
class CreateTaskTool final : public CatalogueTool {
public:
    CreateTaskTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const memory::Embedder> embedder,
                   std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;

private:
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const memory::Embedder> embedder_;
    std::shared_ptr<const Clock> clock_;
};

/// "update_profile": writes one user-stated profile fact, answers that a fact
/// already known is up to date, and retires the active facts of the same
/// category that the new one replaces.
class UpdateProfileTool final : public CatalogueTool {
public:
    explicit UpdateProfileTool(std::shared_ptr<memory::MemoryStore> store,
                               std::shared_ptr<const Clock> clock = SystemClock::shared());
    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

    /// The lower-cased words of `text` split at every character that is not
    /// a letter, mark or number, keeping words of more than 2 characters.
    static std::set<std::string> tokens(std::string_view text);

private:
    ToolExecutionReceipt update(std::string_view inputJSON) const;

    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
};

} // namespace vesk::agent
