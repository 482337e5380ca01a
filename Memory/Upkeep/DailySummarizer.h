#pragma once

// The day summary: once a day, one memory card that sums up the previous
// calendar day in the user's time zone (its work sessions and notable cards),
// led by a short text a cloud model composed from that digest when one is
// given. The card carries its lineage, so it is withdrawn when its sources
// change, and the day is summarised again while it is still yesterday.

#include "Base/Time/Date.h"
#include "Memory/Knowledge/Embedder.h"
#include "Memory/Store/MemoryStore.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Records/WorkSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// Writes the day summary card. Its fields never change after creation, so
/// one instance may serve any thread; the store serialises the writes, and
/// two runs for one day cannot both store a card.
class DailySummarizer {
public:
    /// Composes the lead from the digest and the provenance of its sources,
    /// or gives nothing; may throw. CancellationError ends the run; any other
    /// failure leaves the digest alone.
    using Composer =
        std::function<std::optional<std::string>(const std::string& digest, const kit::CloudContentProvenance&)>;

    struct Report {
        /// The key of the day that was considered.
        std::string dayKey;
        /// Whether a card was stored.
        bool wroteCard = false;

        bool operator==(const Report&) const = default;
    };

    /// The settings key holding the key of the last day that needs no work.
    static constexpr std::string_view kCheckpointKey = "daily_summary.last_day";

    /// `composer` may be empty (digest only). `timeZone` is an ICU zone
    /// identifier; an unknown or empty one means the system's zone.
    DailySummarizer(std::shared_ptr<MemoryStore> store, std::shared_ptr<const Embedder> embedder, Composer composer,
                    std::string timeZone);

    /// Summarises the day before the one holding `now` unless the checkpoint
    /// already holds it. Nothing when it does, or when the calendar cannot
    /// compute the day. Throws the store's or the embedder's error
    /// (EmbeddingUnavailable excepted: the card then has no vector), and
    /// CancellationError when the task is cancelled before the commit or the
    /// composer reports cancellation.
    std::optional<Report> runIfNeeded(Date now) const;

    /// The day's digest: up to 14 sessions as "- HH:mm–HH:mm label" (times in
    /// the system's zone, "…" for a running session), then up to 10 cards of
    /// importance 0.5 or more as "- [type] title". Empty with neither.
    static std::string digest(const std::vector<kit::WorkSession>& sessions, const std::vector<kit::Card>& cards);
    /// "yyyy-MM-dd" of the date's day in the zone.
    static std::string dayKey(Date date, const std::string& timeZone);
    /// The calendar day holding `date` in the zone, from its start to the
    /// next day's start less one millisecond (so 23 or 25 hours on the days
    /// the clocks change). Nothing when the calendar cannot compute it.
    static std::optional<ClosedRange> dayRange(Date date, const std::string& timeZone);
    /// The day in words in the zone and the user's locale: "EEEE d MMMM yyyy".
    static std::string readableDay(Date date, const std::string& timeZone);

private:
    kit::CloudContentProvenance sourceProvenance(const std::vector<kit::Card>& cards,
                                                 const std::vector<kit::WorkSession>& sessions) const;
    std::string composedBody(const std::string& digest, const kit::CloudContentProvenance& provenance) const;

    std::shared_ptr<MemoryStore> store_;
    std::shared_ptr<const Embedder> embedder_;
    Composer composer_;
    std::string timeZone_;
};

} // namespace vesk::memory
