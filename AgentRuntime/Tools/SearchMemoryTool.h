#pragma once

#include "AgentRuntime/Tools/AgentTool.h"
#include "AgentRuntime/Tools/ToolCalendar.h"
#include "Base/Time/Clock.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Store/MemoryStore.h"
#include "Retrieval/Hybrid/HybridRetriever.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vesk::agent {

/// "search_memory": one bounded read of the user's memory cards, or of
/// earlier conversations, for a fact the turn's context lacked. The output
/// leads with a `<memory_search status="..."/>` tag saying how complete the
/// search was; a failed search answers with the "unavailable" tag rather than
/// failing the call. Read-only; concurrent calls share the query-embedding
/// cache.
class SearchMemoryTool final : public CatalogueTool {
public:
    static constexpr int kCardLimit = 8;
    static constexpr std::int64_t kMemoryBudgetTokens = 2800;
    static constexpr std::int64_t kConversationBudgetTokens = 1200;
    static constexpr std::chrono::milliseconds kSemanticTimeout{400};
    static constexpr int kGraphHops = 3;

    SearchMemoryTool(std::shared_ptr<memory::MemoryStore> store, std::shared_ptr<const memory::Embedder> embedder,
                     std::shared_ptr<const Clock> clock = SystemClock::shared());

    std::string execute(std::string_view inputJSON, const std::optional<UserGestureToken>& gesture) const override;
    ToolExecutionReceipt executeWithReceipt(std::string_view inputJSON,
                                            const std::optional<UserGestureToken>& gesture) const override;

    /// Validates the input (in the order query, dates, days_back, source) and
    /// runs the memory or conversation search. Throws ToolError badInput, the
    /// decoder's error or CancellationError.
    ToolExecutionReceipt search(std::string_view inputJSON) const;
    /// The memory-card search for the query, within `range` when given.
    /// Throws what retrieval, the evidence check or cancellation throw.
    ToolExecutionReceipt searchCards(const std::string& query, const std::optional<MillisRange>& range, Date now) const;

private:
    std::shared_ptr<memory::MemoryStore> store_;
    std::shared_ptr<const Clock> clock_;
    retrieval::HybridRetriever retriever_;
    ToolCalendar calendar_;
};

} // namespace vesk::agent
