#pragma once

#include "Base/Json/Value.h"
#include "Base/Time/Date.h"
#include "VeskKit/Records/ProfileFact.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace vesk::kit {

/// The user's preferred depth of explanations, kept as one profile fact under
/// the fixed identifier kExplanationLevelProfileFactId. Its identity is its
/// raw value, which equals the case name.
enum class ExplanationLevel { simple, balanced, technical };

/// Every level, in the order the settings window offers them.
inline constexpr std::array kAllExplanationLevels{
    ExplanationLevel::simple, ExplanationLevel::balanced, ExplanationLevel::technical};

/// The identifier of the one profile fact that holds the level.
inline constexpr std::string_view kExplanationLevelProfileFactId = "profile.explanation-style";

/// The level read when no fact names one (or the facts cannot be read).
inline constexpr ExplanationLevel kDefaultExplanationLevel = ExplanationLevel::balanced;

std::string_view toString(ExplanationLevel level);
std::optional<ExplanationLevel> explanationLevelFromString(std::string_view raw);

void to_json(nlohmann::json& j, ExplanationLevel level);
void from_json(const nlohmann::json& j, ExplanationLevel& level);

/// The short name shown in settings ("Simple", "Balanced", "Technical").
std::string_view title(ExplanationLevel level);
/// The one-line description shown under the title.
std::string_view detail(ExplanationLevel level);
/// The text of the level's profile fact.
std::string_view profileFactText(ExplanationLevel level);

/// The profile fact that records `level`, made afresh: fixed identifier,
/// category style, the level's text, weight 0.98, user-stated and
/// user-edited, one piece of evidence, and `now` (read once, as Unix
/// milliseconds) as its start, update and confirmation time.
ProfileFact profileFact(ExplanationLevel level, Date now);
/// As above at the current wall time.
ProfileFact profileFact(ExplanationLevel level);

/// The level a fact records: none unless the fact's identifier is exactly
/// kExplanationLevelProfileFactId; then, on the lower-cased text, `technical`
/// when it contains "technical, precise", else `simple` when it contains
/// "simply in everyday", else `balanced`. No other field is looked at.
std::optional<ExplanationLevel> inferExplanationLevel(const ProfileFact& fact);

/// The current level: the first level inferred from `activeFactsHeaviestFirst`
/// taken in order, or kDefaultExplanationLevel when none gives one. Callers
/// that cannot read the facts pass an empty list.
ExplanationLevel currentExplanationLevel(std::span<const ProfileFact> activeFactsHeaviestFirst);

} // namespace vesk::kit
