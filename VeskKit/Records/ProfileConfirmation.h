#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/ProfileFact.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// A question put to the user about a profile fact, and its answer. Times
/// are Unix milliseconds. Raised open (no `resolvedAt`, no `resolution`) and
/// resolved at most once.
///
/// JSON: the field names are the keys, in declaration order; absent
/// optionals are left out and read as absent when missing or null; a
/// `resolution` outside the raw values fails the whole record.
struct ProfileConfirmation {
    /// The user's answer.
    enum class Resolution {
        stillTrue,  ///< "still_true": the fact still holds
        noLonger,   ///< "no_longer": the proposed wording takes the fact's place
        dismissed,  ///< "dismissed": set aside; the fact is unchanged
    };

    /// Weight a replacement fact gets at least when the user says the old one
    /// no longer holds.
    static constexpr double kMinimumReplacementWeight = 0.6;

    std::string id;
    /// The fact in question.
    std::string factId;
    /// The new wording that fresh evidence suggests for the fact.
    std::string proposedFact;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> resolvedAt;
    std::optional<Resolution> resolution;

    bool isOpen() const { return !resolvedAt.has_value() && !resolution.has_value(); }

    /// Records the user's answer given at `atMillis`. A confirmation that is
    /// already resolved is left alone; returns whether this call resolved it.
    bool resolve(Resolution answer, std::int64_t atMillis);

    bool operator==(const ProfileConfirmation&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

std::string_view toString(ProfileConfirmation::Resolution resolution);
std::optional<ProfileConfirmation::Resolution> profileConfirmationResolutionFromString(std::string_view raw);

void to_json(nlohmann::json& j, ProfileConfirmation::Resolution resolution);
void from_json(const nlohmann::json& j, ProfileConfirmation::Resolution& resolution);

inline constexpr json::EnumCoder<ProfileConfirmation::Resolution> kProfileConfirmationResolutionCoder{
    "Resolution", toString, profileConfirmationResolutionFromString};

constexpr auto ProfileConfirmation::fields() {
    return json::fieldList(
        json::field("id", &ProfileConfirmation::id),
        json::field("factId", &ProfileConfirmation::factId),
        json::field("proposedFact", &ProfileConfirmation::proposedFact),
        json::field("createdAt", &ProfileConfirmation::createdAt),
        json::field("resolvedAt", &ProfileConfirmation::resolvedAt),
        json::field("resolution", &ProfileConfirmation::resolution, kProfileConfirmationResolutionCoder));
}

/// What an answer does to the fact in question.
struct ProfileConfirmationEffect {
    /// The fact after the answer (unchanged for `dismissed`).
    ProfileFact fact;
    /// For `noLonger`: the new fact with the proposed wording, to be stored
    /// next to the retired one.
    std::optional<ProfileFact> replacement;

    bool operator==(const ProfileConfirmationEffect&) const = default;
};

/// Applies `answer`, given at `atMillis`, to `fact` (the fact the
/// confirmation asks about):
/// - `stillTrue`: `lastConfirmedAt` and `updatedAt` become the time,
///   `userEdited` true, `evidenceCount` one more, origin `userStated`;
/// - `noLonger`: the fact is retired at the time, and a replacement is made
///   under `replacementId` with the same category, `proposedFact` as its
///   text, the old weight but at least kMinimumReplacementWeight, `validFrom`,
///   `updatedAt` and `lastConfirmedAt` at the time, no end, no source card,
///   `userEdited` true, `evidenceCount` 1, origin `userStated`, not awaiting
///   re-derivation;
/// - `dismissed`: nothing changes.
ProfileConfirmationEffect applyProfileConfirmationAnswer(const ProfileFact& fact,
                                                         ProfileConfirmation::Resolution answer,
                                                         std::string_view proposedFact,
                                                         std::int64_t atMillis,
                                                         std::string replacementId);

void to_json(nlohmann::json& j, const ProfileConfirmation& confirmation);
void to_json(nlohmann::ordered_json& j, const ProfileConfirmation& confirmation);
void from_json(const nlohmann::json& j, ProfileConfirmation& confirmation);

} // namespace vesk::kit
