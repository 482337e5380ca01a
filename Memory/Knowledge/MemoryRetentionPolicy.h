#pragma once

#include "Base/Time/Date.h"
#include "VeskKit/Records/Card.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::memory {

/// The limits of the memory clean-up, a plain value: how many cards and
/// facts stay, which cards are old and unimportant enough to prune, how many
/// rows one batch touches, and how often the full (weekly) run comes round.
struct MemoryRetentionPolicy {
    std::int64_t maxActiveCards = 500;
    std::int64_t maxProfileFacts = 150;
    double pruneImportanceBelow = 0.1;
    std::int64_t pruneMinAgeDays = 30;
    std::int64_t pruneUnusedForDays = 30;
    std::int64_t batchSize = 32;
    /// Seconds between full runs.
    double weeklyInterval = 604800;

    /// True when there was no run, or `now` is at least `weeklyInterval`
    /// after `lastRun` (Unix ms).
    bool weeklyIsDue(const std::optional<std::int64_t>& lastRun, Date now) const;

    /// The text lower-cased with everything but letters, marks, numbers,
    /// symbols and inner punctuation (between two alphanumerics, or beside a
    /// decimal digit: "3.5", "e-mail", "10:30", "5!") made a space, then
    /// its words joined by single spaces.
    static std::string normalized(std::string_view text);

    /// What makes two cards duplicates: type, claim key, normalised body and
    /// the meta object without its cloud provenance, joined by U+001F.
    /// Nothing for a blank normalised body, or meta that is neither empty,
    /// "{}" nor a JSON object with at least one entry.
    static std::optional<std::string> duplicateKey(const kit::Card& card);

    bool operator==(const MemoryRetentionPolicy&) const = default;
};

} // namespace vesk::memory
