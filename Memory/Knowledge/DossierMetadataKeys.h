#pragma once

// The keys of an entity's meta object that hold its dossier bookkeeping.

#include <array>
#include <string_view>

namespace vesk::memory::DossierMetadataKeys {

/// The structured synthesis of the committed dossier, as a nested object.
inline constexpr std::string_view kSynthesis = "dossierSynthesis";
/// Dossier attempts deferred since the last commit (1 to 3).
inline constexpr std::string_view kAttemptCount = "dossierAttemptCount";
/// Unix ms of the last deferred attempt.
inline constexpr std::string_view kAttemptAt = "dossierAttemptAt";
/// Unix ms before which no new attempt is made.
inline constexpr std::string_view kRetryAfter = "dossierRetryAfter";
/// A fresh UUIDv7 whenever the dossier's sources change; only its change
/// matters, so a snapshot taken before it no longer matches the entity.
inline constexpr std::string_view kSourceRevision = "dossierSourceRevision";

/// What an invalidation removes besides setting a new source revision.
inline constexpr std::array<std::string_view, 4> kClearedByInvalidation{kSynthesis, kRetryAfter, kAttemptCount,
                                                                         kAttemptAt};

} // namespace vesk::memory::DossierMetadataKeys
