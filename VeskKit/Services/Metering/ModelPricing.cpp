#include "VeskKit/Services/Metering/ModelPricing.h"

namespace vesk::kit {

ModelPricing::Cost ModelPricing::cost(const TokenUsage& usage) const noexcept {
    constexpr double kMillion = 1'000'000.0;
    auto real = [](std::int64_t count) { return static_cast<double>(count); };
    Cost cost;
    cost.usd = (inputUSDPerMTok * real(usage.uncachedInput)) / kMillion;
    cost.usd += (cacheWriteMultiplier * (inputUSDPerMTok * real(usage.cacheWriteInput))) / kMillion;
    cost.usd += (cacheReadMultiplier * (inputUSDPerMTok * real(usage.cacheReadInput))) / kMillion;
    cost.usd += (outputUSDPerMTok * real(usage.output)) / kMillion;
    if (audioInputUSDPerMTok) {
        cost.usd += (*audioInputUSDPerMTok * real(usage.audioInput)) / kMillion;
    } else {
        cost.unpricedAudioTokens = usage.audioInput;
    }
    if (audioOutputUSDPerMTok) {
        cost.usd += (*audioOutputUSDPerMTok * real(usage.audioOutput)) / kMillion;
    } else {
        cost.unpricedAudioTokens += usage.audioOutput;
    }
    return cost;
}

} // namespace vesk::kit
