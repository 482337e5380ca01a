#pragma once

#include "AgentRuntime/Policies/GuidanceLanguage.h"
#include "AgentRuntime/Tools/ToolExecutionReceipt.h"
#include "ModelClients/Vocabulary/ChatMessage.h"
#include "VeskKit/Policies/Context/NowSnapshot.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::agent {

/// What the turn's tool selection is asked for one request.
struct ToolSelectionArguments {
    std::string_view utterance;
    const kit::NowSnapshot& snapshot;
    bool preparesComputerUse = false;
    /// The kind of personal-fact evidence already found; nothing when none
    /// was requested.
    std::optional<std::string> personalFactEvidenceKind;
    std::set<std::string> discoveredToolNames;
    bool hasFoundFiles = false;
    bool contextual = false;
};

/// The tool selection of the tool-selection policies: a subset of the given
/// definitions, in its own order.
using ToolSelector = std::function<std::vector<models::ToolDefinition>(const std::vector<models::ToolDefinition>&,
                                                                       const ToolSelectionArguments&)>;

/// Small stateless decisions the turn pipeline takes at fixed points of a
/// turn.
struct TurnSupport {
    /// The order-management tool, first whenever it is registered.
    static constexpr std::string_view kManageTaskGoals = "manage_task_goals";
    /// The most definitions a tool list holds.
    static constexpr std::size_t kMaximumTools = 24;

    /// The tools offered while a multi-goal order is planned: every
    /// "manage_task_goals" definition, then the selected tools (nothing
    /// prepared, no evidence, nothing discovered, no files, not contextual)
    /// that are planning read tools, the whole cut to 24.
    static std::vector<models::ToolDefinition> planningTools(const std::vector<models::ToolDefinition>& definitions,
                                                             std::string_view utterance,
                                                             const kit::NowSnapshot& snapshot,
                                                             const ToolSelector& select);
    /// The tools offered while an order is carried out: every
    /// "manage_task_goals" definition, then the other selected tools, the
    /// whole cut to 24. The evidence receipt counts only when its kind is the
    /// one the utterance asks for (`requestedKind`, both absent counting as
    /// equal); `discoveredToolNames` are what capability discovery recorded
    /// for the utterance.
    static std::vector<models::ToolDefinition> compoundTools(
        const std::vector<models::ToolDefinition>& definitions, std::string_view utterance,
        const kit::NowSnapshot& snapshot, const std::optional<std::string>& evidenceKind,
        const std::optional<std::string>& requestedKind, std::set<std::string> discoveredToolNames,
        bool preparesComputerUse, bool hasFoundFiles, bool contextual, const ToolSelector& select);

    /// A memory-search call's `query`, lower-cased, as words of letters,
    /// marks and digits joined by single spaces; nothing for input that is
    /// not an object with a string query, or a query without words.
    static std::optional<std::string> normalizedMemorySearchQuery(std::string_view inputJSON);
    /// The canonical form of a memory-search call: the input with its query
    /// normalised and `source` "memory" added when absent, compact with sorted
    /// keys. Two calls with the same identity are the same search.
    static std::optional<std::string> memorySearchIdentity(std::string_view inputJSON);
    /// A short answer (at most 220 characters once white space is collapsed)
    /// that only announces a visual ("I'll create ...", "jeg lager ...").
    static bool isOnlyVisualPromise(std::string_view text);
    /// A one-line, content-free summary of a tool receipt: "goal_state=",
    /// "mutation_committed=", "playback_verified=", "screen_read=",
    /// "controller_started=" and "approval_pending=" items joined by spaces
    /// (the goal state's raw value or "unavailable", the rest "true"/"false").
    static std::string taskReceiptDiagnostic(const ToolExecutionReceipt& receipt);
    /// The answer shown when a turn stops at its work limit: the partial
    /// answer cut after its last complete sentence (or kept whole with "…"
    /// when that leaves under 24 characters) and the work-limit note; without
    /// a partial answer, the number of completed work steps, or nothing when
    /// there were none.
    static std::optional<std::string> workLimitPartialAnswer(std::string_view partialAnswer, int completedToolRounds,
                                                             GuidanceLanguage language);
};

} // namespace vesk::agent
