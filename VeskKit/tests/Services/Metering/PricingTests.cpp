#include "VeskKit/Services/Metering/ModelPricing.h"

#include <gtest/gtest.h>

namespace vesk::kit {
namespace {

const ModelPricing kPricing{1.0, 5.0, 1.25, 0.1, std::nullopt, std::nullopt};

TEST(ModelPricing, PricesEachTokenClass) {
    struct Case {
        TokenUsage usage;
        double usd;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{.uncachedInput = 1'000'000, .output = 200'000}, 2.0},
        {{.cacheWriteInput = 1'000'000}, 1.25},
        {{.cacheReadInput = 1'000'000}, 0.1},
        {{.uncachedInput = 500'000, .cacheWriteInput = 1'000'000, .cacheReadInput = 1'000'000, .output = 100'000},
         0.5 + 1.25 + 0.1 + 0.5},
    };
    for (const auto& c : cases) {
        const auto cost = kPricing.cost(c.usage);
        EXPECT_DOUBLE_EQ(cost.usd, c.usd);
        EXPECT_EQ(cost.unpricedAudioTokens, 0);
    }
}

TEST(ModelPricing, AudioWithoutAPriceIsCountedApart) {
    const TokenUsage audio{.audioInput = 1000, .audioOutput = 500};
    EXPECT_EQ(kPricing.cost(audio), (ModelPricing::Cost{0.0, 1500}));

    ModelPricing inputOnly = kPricing;
    inputOnly.audioInputUSDPerMTok = 40.0;
    const auto cost = inputOnly.cost(audio);
    EXPECT_DOUBLE_EQ(cost.usd, 0.04);
    EXPECT_EQ(cost.unpricedAudioTokens, 500);

    ModelPricing both = inputOnly;
    both.audioOutputUSDPerMTok = 80.0;
    EXPECT_DOUBLE_EQ(both.cost(audio).usd, 0.08);
    EXPECT_EQ(both.cost(audio).unpricedAudioTokens, 0);
}

TEST(ModelPricing, TermsAreDividedOnTheirOwnAndAddedInOrder) {
    // Summing the terms first and dividing once gives a different last bit
    // for these figures; the priced result must be the term-wise sum.
    const ModelPricing pricing{0.3, 0.7, 1.1, 0.3, 0.9, std::nullopt};
    const TokenUsage usage{.uncachedInput = 333, .cacheWriteInput = 777, .cacheReadInput = 999, .output = 1234,
                           .audioInput = 55};
    double expected = (0.3 * 333.0) / 1e6;
    expected += (1.1 * (0.3 * 777.0)) / 1e6;
    expected += (0.3 * (0.3 * 999.0)) / 1e6;
    expected += (0.7 * 1234.0) / 1e6;
    expected += (0.9 * 55.0) / 1e6;
    EXPECT_EQ(pricing.cost(usage).usd, expected);
}

} // namespace
} // namespace vesk::kit
