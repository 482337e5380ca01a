#pragma once

#include "Base/Time/Date.h"
#include "Memory/Store/MemoryStoreTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::retrieval {

/// A period named in a text, resolved against the calendar.
struct TemporalResolution {
    /// Inclusive Unix milliseconds, from the period's first to its last millisecond.
    memory::ClosedRange range;
    /// The time expression found, in its listed (lower-case) form.
    std::string matchedPhrase;

    bool operator==(const TemporalResolution&) const = default;
};

/// Resolves the calendar periods an utterance names ("yesterday", "last
/// week", "i går", "forrige måned" ...) to millisecond ranges, for the
/// current date in one time zone, in an ISO 8601 calendar whose weeks start
/// on Monday. Immutable; safe to share between threads.
class TemporalNormalizer {
public:
    /// Throws std::invalid_argument for an unknown time zone.
    TemporalNormalizer(Date now, std::string_view timeZone);
    ~TemporalNormalizer();
    TemporalNormalizer(const TemporalNormalizer&) = delete;
    TemporalNormalizer& operator=(const TemporalNormalizer&) = delete;

    Date now() const noexcept { return now_; }

    /// The whole day, week, month or year the text names, as whole words in
    /// English or Norwegian, relative to `now`; the first listed phrase found
    /// wins. Nothing when the text names no period.
    std::optional<TemporalResolution> resolve(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Date now_;
};

} // namespace vesk::retrieval
