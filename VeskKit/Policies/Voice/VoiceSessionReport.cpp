#include "VeskKit/Policies/Voice/VoiceSessionReport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vesk::kit {

namespace {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace

std::vector<VoiceTurnMetrics> VoiceSessionReport::completedTurns() const {
    std::vector<VoiceTurnMetrics> completed;
    std::copy_if(turns.begin(), turns.end(), std::back_inserter(completed),
                 [](const VoiceTurnMetrics& turn) { return turn.outcome == VoiceTurnMetrics::Outcome::completed; });
    return completed;
}

double VoiceSessionReport::totalUSD() const {
    double total = 0;
    for (const VoiceTurnMetrics& turn : turns) total += turn.estimatedUSD;
    return total;
}

std::int64_t VoiceSessionReport::totalUnpricedAudioTokens() const {
    std::int64_t total = 0;
    for (const VoiceTurnMetrics& turn : turns) total = saturatingAdd(total, turn.unpricedAudioTokens);
    return total;
}

TokenUsage VoiceSessionReport::totalUsage() const {
    TokenUsage total;
    for (const VoiceTurnMetrics& turn : turns) {
        const TokenUsage& usage = turn.usage;
        total.uncachedInput = saturatingAdd(total.uncachedInput, usage.uncachedInput);
        total.cacheWriteInput = saturatingAdd(total.cacheWriteInput, usage.cacheWriteInput);
        total.cacheReadInput = saturatingAdd(total.cacheReadInput, usage.cacheReadInput);
        total.output = saturatingAdd(total.output, usage.output);
        total.audioInput = saturatingAdd(total.audioInput, usage.audioInput);
        total.audioOutput = saturatingAdd(total.audioOutput, usage.audioOutput);
    }
    return total;
}

std::vector<VoiceTurnMetrics> VoiceSessionReport::turnsIn(VoiceTurnMetrics::Lane lane) const {
    std::vector<VoiceTurnMetrics> inLane;
    std::copy_if(turns.begin(), turns.end(), std::back_inserter(inLane),
                 [lane](const VoiceTurnMetrics& turn) { return turn.lane == lane; });
    return inLane;
}

std::optional<std::int64_t> VoiceSessionReport::percentile(double fraction, Field field,
                                                           std::optional<VoiceTurnMetrics::Lane> lane) const {
    std::vector<std::int64_t> values;
    for (const VoiceTurnMetrics& turn : turns) {
        if (lane && turn.lane != *lane) continue;
        if (const auto& value = turn.*field) values.push_back(*value);
    }
    std::sort(values.begin(), values.end());
    return percentile(fraction, values);
}

std::optional<std::int64_t> VoiceSessionReport::percentile(double fraction,
                                                           const std::vector<std::int64_t>& values) {
    if (values.empty()) return std::nullopt;
    // NaN counts as 0: a NaN turned into an index would be undefined.
    const double clamped = std::isnan(fraction) || fraction <= 0 ? 0.0 : std::min(fraction, 1.0);
    // clamped x count is at most count, so the rank fits in a signed index.
    const auto rank = static_cast<std::int64_t>(std::ceil(clamped * static_cast<double>(values.size())));
    const std::int64_t last = static_cast<std::int64_t>(values.size()) - 1;
    const std::int64_t index = std::clamp<std::int64_t>(rank - 1, 0, last);
    return values[static_cast<std::size_t>(index)];
}

} // namespace vesk::kit
