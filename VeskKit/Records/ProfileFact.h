#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// What a profile fact is about. Every raw value equals its case name except
/// `projectActive`, whose raw value is "project_active".
enum class ProfileCategory { identity, projectActive, goal, preference, style, relationship, constraint };

/// Every category, in declaration order.
inline constexpr std::array kAllProfileCategories{
    ProfileCategory::identity,   ProfileCategory::projectActive, ProfileCategory::goal,
    ProfileCategory::preference, ProfileCategory::style,         ProfileCategory::relationship,
    ProfileCategory::constraint,
};

/// The order in which the profile renderer writes its sections.
inline constexpr std::array kProfileCategoryRenderOrder{
    ProfileCategory::identity,   ProfileCategory::projectActive, ProfileCategory::goal,
    ProfileCategory::preference, ProfileCategory::style,         ProfileCategory::relationship,
    ProfileCategory::constraint,
};

/// Where a profile fact came from.
enum class ProfileFactOrigin {
    seed,        ///< "seed": stored before origins were recorded
    imported,    ///< "import" (not "imported"): taken from a document the user imported
    userStated,  ///< "user_stated": stated, edited or confirmed by the user
    observed,    ///< "observed": derived by distillation from what the user did
};

/// Every origin, in declaration order.
inline constexpr std::array kAllProfileFactOrigins{
    ProfileFactOrigin::seed, ProfileFactOrigin::imported, ProfileFactOrigin::userStated,
    ProfileFactOrigin::observed,
};

std::string_view toString(ProfileCategory category);
std::optional<ProfileCategory> profileCategoryFromString(std::string_view raw);
std::string_view toString(ProfileFactOrigin origin);
std::optional<ProfileFactOrigin> profileFactOriginFromString(std::string_view raw);

void to_json(nlohmann::json& j, ProfileCategory category);
void from_json(const nlohmann::json& j, ProfileCategory& category);
void to_json(nlohmann::json& j, ProfileFactOrigin origin);
void from_json(const nlohmann::json& j, ProfileFactOrigin& origin);

/// One fact of the user's profile: one short sentence with its weight,
/// validity and provenance. Times are Unix milliseconds.
///
/// JSON: the field names are the keys, written in declaration order (with an
/// ordered document); absent optionals are left out and read as absent when
/// missing or null; every other key is required (`evidenceCount` and
/// `needsRederivation` have no default); an enumeration string outside the
/// raw values fails the whole record; unknown keys are ignored.
struct ProfileFact {
    /// A time-ordered identifier for learned facts, a fixed key for a fact
    /// that exists once (such as the explanation level's).
    std::string id;
    ProfileCategory category = ProfileCategory::identity;
    /// The fact, one short sentence in plain language.
    std::string fact;
    /// Importance; readers take heavier facts first.
    double weight = 0;
    /// From when the fact holds; absent: no start.
    std::optional<std::int64_t> validFrom;
    /// When the fact stopped holding; absent while it holds.
    std::optional<std::int64_t> validTo;
    /// The memory card the fact was derived from.
    std::optional<std::string> sourceCard;
    std::optional<std::int64_t> updatedAt;
    /// The fact comes from the user (stated, edited, confirmed or imported).
    bool userEdited = false;
    std::optional<std::int64_t> lastConfirmedAt;
    /// How many times the fact has been supported; a new fact has 1.
    std::int64_t evidenceCount = 1;
    ProfileFactOrigin origin = ProfileFactOrigin::seed;
    /// A card behind the fact was invalidated: the fact is withheld until it
    /// is derived again.
    bool needsRederivation = false;

    /// Active at `atMillis`: not waiting for re-derivation, `validFrom`
    /// absent or not later than the time, `validTo` absent or later than it.
    bool isActive(std::int64_t atMillis) const;

    /// Retires the fact at `atMillis`: `validTo` and `updatedAt` become that
    /// time. The fact stays stored but is no longer active.
    void retire(std::int64_t atMillis);

    /// A card behind the fact was invalidated: marks the fact for
    /// re-derivation, unless it has already ended (`validTo` set). Returns
    /// whether the fact changed.
    bool markNeedsRederivation();

    bool operator==(const ProfileFact&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

/// The facts of `facts` that are active at `atMillis`, heaviest first; facts
/// of equal weight keep their given order.
inline constexpr json::EnumCoder<ProfileCategory> kProfileCategoryCoder{
    "ProfileCategory", toString, profileCategoryFromString};
inline constexpr json::EnumCoder<ProfileFactOrigin> kProfileFactOriginCoder{
    "ProfileFactOrigin", toString, profileFactOriginFromString};

constexpr auto ProfileFact::fields() {
    return json::fieldList(
        json::field("id", &ProfileFact::id),
        json::field("category", &ProfileFact::category, kProfileCategoryCoder),
        json::field("fact", &ProfileFact::fact),
        json::field("weight", &ProfileFact::weight),
        json::field("validFrom", &ProfileFact::validFrom),
        json::field("validTo", &ProfileFact::validTo),
        json::field("sourceCard", &ProfileFact::sourceCard),
        json::field("updatedAt", &ProfileFact::updatedAt),
        json::field("userEdited", &ProfileFact::userEdited),
        json::field("lastConfirmedAt", &ProfileFact::lastConfirmedAt),
        json::field("evidenceCount", &ProfileFact::evidenceCount),
        json::field("origin", &ProfileFact::origin, kProfileFactOriginCoder),
        json::field("needsRederivation", &ProfileFact::needsRederivation));
}

std::vector<ProfileFact> activeProfileFacts(std::span<const ProfileFact> facts, std::int64_t atMillis);

void to_json(nlohmann::json& j, const ProfileFact& fact);
void to_json(nlohmann::ordered_json& j, const ProfileFact& fact);
void from_json(const nlohmann::json& j, ProfileFact& fact);

} // namespace vesk::kit
