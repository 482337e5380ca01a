#include "VeskKit/Services/Metering/TokenUsage.h"
#include "VeskKit/Services/Metering/UsageLane.h"

#include "Base/Json/Coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk::kit {
namespace {

TEST(TokenUsage, DerivedValues) {
    EXPECT_TRUE(TokenUsage{}.isEmpty());
    EXPECT_EQ(TokenUsage{}.cacheHitRate(), std::nullopt);

    const TokenUsage cacheOnly{.cacheReadInput = 40};
    EXPECT_FALSE(cacheOnly.isEmpty());
    EXPECT_EQ(cacheOnly.cacheHitRate(), 1.0);

    const TokenUsage outputOnly{.output = 5};
    EXPECT_FALSE(outputOnly.isEmpty());
    EXPECT_EQ(outputOnly.cacheHitRate(), std::nullopt);

    EXPECT_FALSE((TokenUsage{.audioOutput = 1}).isEmpty());

    const TokenUsage mixed{.uncachedInput = 30, .cacheWriteInput = 50, .cacheReadInput = 20};
    EXPECT_EQ(mixed.totalInput(), 100);
    EXPECT_DOUBLE_EQ(*mixed.cacheHitRate(), 0.2);
}

TEST(TokenUsage, ArithmeticFieldByField) {
    const TokenUsage a{1, 2, 3, 4, 5, 6};
    const TokenUsage b{10, 20, 30, 40, 50, 60};
    EXPECT_EQ(a + b, (TokenUsage{11, 22, 33, 44, 55, 66}));
    TokenUsage c = a;
    c += b;
    EXPECT_EQ(c, a + b);
    // Subtraction never goes below zero, field by field.
    EXPECT_EQ((TokenUsage{5, 20, 3, 40, 0, 9}) - (TokenUsage{8, 2, 3, 50, 1, 4}), (TokenUsage{0, 18, 0, 0, 0, 5}));
}

TEST(TokenUsage, JSONCoding) {
    const TokenUsage usage{1, 2, 3, 4, 5, 6};
    const nlohmann::json encoded = usage;
    EXPECT_EQ(json::write(encoded), R"({"audioInput":5,"audioOutput":6,"cacheReadInput":3,"cacheWriteInput":2,)"
                                    R"("output":4,"uncachedInput":1})");
    EXPECT_EQ(encoded.get<TokenUsage>(), usage);

    for (const char* key : {"uncachedInput", "cacheWriteInput", "cacheReadInput", "output", "audioInput", "audioOutput"}) {
        auto missing = encoded;
        missing.erase(key);
        EXPECT_THROW(json::decode<TokenUsage>(missing), json::JsonError) << key;
        auto fractional = encoded;
        fractional[key] = 2.5;
        EXPECT_THROW(json::decode<TokenUsage>(fractional), json::JsonError) << key;
    }
}

TEST(UsageLane, RawValuesInDeclarationOrder) {
    std::vector<std::string> raw;
    for (UsageLane lane : kAllUsageLanes) raw.emplace_back(toString(lane));
    EXPECT_EQ(raw, (std::vector<std::string>{"ask", "turn-routing", "evidence-selection", "source-review",
                                             "computer-use", "vision-guidance", "deep-voice", "realtime-voice",
                                             "distillation", "proposal", "daily-summary", "profile-import",
                                             "knowledge-import", "benchmark", "unknown"}));
    EXPECT_EQ(usageLaneFromString("deep-voice"), UsageLane::deepVoice);
    EXPECT_EQ(usageLaneFromString("deepVoice"), std::nullopt);
    EXPECT_EQ(json::decode<UsageLane>(nlohmann::json("turn-routing")), UsageLane::turnRouting);
    EXPECT_THROW(json::decode<UsageLane>(nlohmann::json("chat")), json::JsonError);
}

} // namespace
} // namespace vesk::kit
