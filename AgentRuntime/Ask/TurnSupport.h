#pragma once

#include "AgentRuntime/Policies/GuidanceLanguage.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

/// Small stateless decisions the turn pipeline takes at fixed points of a
/// turn.
struct TurnSupport {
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
    /// The answer shown when a turn stops at its work limit: the partial
    /// answer cut after its last complete sentence (or kept whole with "…"
    /// when that leaves under 24 characters) and the work-limit note; without
    /// a partial answer, the number of completed work steps, or nothing when
    /// there were none.
    static std::optional<std::string> workLimitPartialAnswer(std::string_view partialAnswer, int completedToolRounds,
                                                             GuidanceLanguage language);
};

} // namespace vesk::agent
