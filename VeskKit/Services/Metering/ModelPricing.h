#pragma once

#include "VeskKit/Services/Metering/TokenUsage.h"

#include <cstdint>
#include <optional>

namespace vesk::kit {

/// The prices of one model in US dollars per million tokens. Cache writes
/// and reads are priced as multiples of the input price; audio tokens only
/// when an audio price is known, otherwise they are counted apart as
/// unpriced. No JSON form.
struct ModelPricing {
    double inputUSDPerMTok = 0;
    double outputUSDPerMTok = 0;
    double cacheWriteMultiplier = 1;
    double cacheReadMultiplier = 1;
    std::optional<double> audioInputUSDPerMTok;
    std::optional<double> audioOutputUSDPerMTok;

    struct Cost {
        double usd = 0;
        std::int64_t unpricedAudioTokens = 0;
        bool operator==(const Cost&) const = default;
    };

    /// The cost of `usage`: each term divided by a million on its own and
    /// added in the order uncached input, cache writes, cache reads, output,
    /// audio input, audio output. Audio tokens without a price add nothing to
    /// `usd` and are counted in `unpricedAudioTokens`.
    Cost cost(const TokenUsage& usage) const noexcept;

    bool operator==(const ModelPricing&) const = default;
};

} // namespace vesk::kit
