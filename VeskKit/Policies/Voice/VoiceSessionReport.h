#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VeskKit/Policies/Voice/VoiceTurnMetrics.h"

namespace vesk::kit {

/// The turns of one voice session, in the order they happened, and the
/// questions a latency and cost review asks of them. A plain value.
struct VoiceSessionReport {
    /// One of the optional integer fields of a turn (transcriptionMs,
    /// modelFirstTokenMs, modelTotalMs, synthesisMs,
    /// endOfSpeechToFirstAudioMs, escalationToDeepFirstAudioMs or
    /// synthesizedCharacters), as `&VoiceTurnMetrics::modelTotalMs`.
    using Field = std::optional<std::int64_t> VoiceTurnMetrics::*;

    std::vector<VoiceTurnMetrics> turns;

    VoiceSessionReport() = default;
    explicit VoiceSessionReport(std::vector<VoiceTurnMetrics> turns) : turns(std::move(turns)) {}

    /// The completed turns, in order.
    std::vector<VoiceTurnMetrics> completedTurns() const;
    /// The turns' estimated prices added in order (0 for no turns).
    double totalUSD() const;
    /// The sums below saturate at the limits of a 64-bit integer rather
    /// than overflow.
    std::int64_t totalUnpricedAudioTokens() const;
    /// Each of the six counts summed over the turns.
    TokenUsage totalUsage() const;
    /// The turns of one lane, in order.
    std::vector<VoiceTurnMetrics> turnsIn(VoiceTurnMetrics::Lane lane) const;

    /// The nearest-rank percentile of the selected field over all turns, or
    /// over one lane's, sorted ascending; turns without the field are
    /// skipped. Nothing when no turn has it.
    std::optional<std::int64_t> percentile(double fraction, Field field,
                                           std::optional<VoiceTurnMetrics::Lane> lane = std::nullopt) const;

    /// The nearest-rank percentile of `values` taken in the order given
    /// (callers pass them sorted): the fraction is clamped to 0...1 (not a
    /// number counts as 0), and the element at ceil(fraction x count) - 1,
    /// kept within the list, is returned. Nothing for an empty list.
    static std::optional<std::int64_t> percentile(double fraction, const std::vector<std::int64_t>& values);

    bool operator==(const VoiceSessionReport&) const = default;
};

} // namespace vesk::kit
