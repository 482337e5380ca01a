#pragma once

#include "Base/Json/Fields.h"
#include "VeskKit/Policies/TaskAuthority/TaskAttemptResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vesk::perception {

/// The closed vocabulary of computer-use failure codes (snake_case) and the
/// gate that lets only these codes leave a session. Everything that keeps or
/// shows a failure code (the session snapshot, stored session metadata,
/// conversation notes, the accepted-request ledger, task runs, developer
/// failure metadata and support reports) passes it through `retained` first,
/// so no free-form text travels where a code is expected.
struct ComputerUseFailureCode {
    ComputerUseFailureCode() = delete;

    /// The 62 allowed codes, built once and never changed.
    static const std::unordered_set<std::string>& allowed();

    /// Absent stays absent; an allowed code is returned unchanged; any other
    /// text (other letter case, surrounding spaces) gives absent.
    static std::optional<std::string> retained(const std::optional<std::string>& code);
    static bool isAllowed(std::string_view code);

    /// The failure category of a code that has a fixed one (its table row),
    /// or nothing for the conditional codes, the codes without a category and
    /// unknown text.
    static std::optional<kit::TaskAttemptResult::Failure> fixedCategory(std::string_view code);
    /// The codes of a changed source ("source_url_changed" ...):
    /// `targetChanged`, or `targetRejected` after verified navigation-only
    /// progress.
    static bool isChangedSourceCode(std::string_view code);
    /// The codes of an unconfirmed browser ("browser_url_unavailable" ...):
    /// `targetUnavailable`, or `targetRejected` after verified navigation-only
    /// progress.
    static bool isUnconfirmedBrowserCode(std::string_view code);
};

/// What a session knows of one step's effect. Raw value = name.
enum class TaskActionEffect { sentUnconfirmed, verified, alreadySatisfied };

std::string_view toString(TaskActionEffect value);
std::optional<TaskActionEffect> taskActionEffectFromString(std::string_view raw);

inline constexpr json::EnumCoder<TaskActionEffect> kTaskActionEffectCoder{"TaskActionEffect", toString,
                                                                          taskActionEffectFromString};

} // namespace vesk::perception
