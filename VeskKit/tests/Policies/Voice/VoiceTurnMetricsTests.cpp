#include "VeskKit/Policies/Voice/VoiceSessionReport.h"
#include "VeskKit/Policies/Voice/VoiceTurnMetrics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "Base/Json/JsonError.h"

namespace vesk::kit {
namespace {

using Lane = VoiceTurnMetrics::Lane;
using Outcome = VoiceTurnMetrics::Outcome;

VoiceTurnMetrics turn(Lane lane, Outcome outcome, std::optional<std::int64_t> modelTotalMs = std::nullopt) {
    VoiceTurnMetrics metrics;
    metrics.turnID = "turn";
    metrics.sessionID = "session";
    metrics.lane = lane;
    metrics.outcome = outcome;
    metrics.modelTotalMs = modelTotalMs;
    return metrics;
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values(static_cast<std::size_t>(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

TEST(VoiceSessionReport, StaticPercentile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double fraction;
        std::vector<std::int64_t> values;
        std::optional<std::int64_t> expected;
    } table[] = {
        {0.5, {10, 20, 30, 40}, 20},
        {0.5, {10, 20, 30, 40, 50}, 30},
        {0.95, range(1, 20), 19},
        {0.95, range(1, 100), 95},
        {0, {10, 20, 30}, 10},
        {1, {10, 20, 30}, 30},
        {-1, {10, 20, 30}, 10},
        {2, {10, 20, 30}, 30},
        {nan, {10, 20, 30}, 10},
        {std::numeric_limits<double>::infinity(), {10, 20, 30}, 30},
        {0.5, {40, 10, 30}, 10}, // taken in the order given
        {0.5, {}, std::nullopt},
        {0.01, {7}, 7},
    };
    for (const auto& row : table) {
        EXPECT_EQ(VoiceSessionReport::percentile(row.fraction, row.values), row.expected) << row.fraction;
    }
}

TEST(VoiceSessionReport, FieldPercentileSortsSkipsAndFiltersByLane) {
    const VoiceSessionReport report({
        turn(Lane::realtime, Outcome::completed, 40),
        turn(Lane::deep, Outcome::completed, 900),
        turn(Lane::realtime, Outcome::failed, 10),
        turn(Lane::realtime, Outcome::completed), // no model time: skipped, not 0
        turn(Lane::realtime, Outcome::interrupted, 30),
    });
    EXPECT_EQ(report.percentile(0.5, &VoiceTurnMetrics::modelTotalMs, Lane::realtime), 30);
    EXPECT_EQ(report.percentile(0, &VoiceTurnMetrics::modelTotalMs, Lane::realtime), 10);
    EXPECT_EQ(report.percentile(1, &VoiceTurnMetrics::modelTotalMs), 900);
    EXPECT_EQ(report.percentile(0.5, &VoiceTurnMetrics::modelTotalMs), 30);
    EXPECT_EQ(report.percentile(0.5, &VoiceTurnMetrics::synthesisMs), std::nullopt);
    EXPECT_EQ(report.percentile(0.5, &VoiceTurnMetrics::modelTotalMs, Lane::legacyPipeline), std::nullopt);
}

TEST(VoiceSessionReport, TotalsAndSelections) {
    const VoiceSessionReport empty;
    EXPECT_EQ(empty.totalUSD(), 0);
    EXPECT_EQ(empty.totalUsage(), TokenUsage{});
    EXPECT_EQ(empty.totalUnpricedAudioTokens(), 0);

    VoiceTurnMetrics first = turn(Lane::realtime, Outcome::completed);
    first.usage = {1, 2, 3, 4, 5, 6};
    first.estimatedUSD = 0.25;
    first.unpricedAudioTokens = 7;
    VoiceTurnMetrics second = turn(Lane::deep, Outcome::fellBack);
    second.usage = {10, 20, 30, 40, 50, 60};
    second.estimatedUSD = 0.5;
    second.unpricedAudioTokens = 3;
    const VoiceTurnMetrics third = turn(Lane::realtime, Outcome::interrupted);
    const VoiceSessionReport report({first, second, third, turn(Lane::deep, Outcome::failed)});

    EXPECT_EQ(report.totalUSD(), 0.75);
    EXPECT_EQ(report.totalUsage(), (TokenUsage{11, 22, 33, 44, 55, 66}));
    EXPECT_EQ(report.totalUnpricedAudioTokens(), 10);
    EXPECT_EQ(report.completedTurns(), std::vector<VoiceTurnMetrics>{first});
    EXPECT_EQ(report.turnsIn(Lane::realtime), (std::vector<VoiceTurnMetrics>{first, third}));
    EXPECT_TRUE(report.turnsIn(Lane::legacyPipeline).empty());
}

TEST(VoiceSessionReport, IntegerTotalsSaturate) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    VoiceTurnMetrics big = turn(Lane::realtime, Outcome::completed);
    big.unpricedAudioTokens = kMax;
    big.usage.output = kMax;
    big.usage.audioInput = std::numeric_limits<std::int64_t>::min();
    const VoiceSessionReport report({big, big});
    EXPECT_EQ(report.totalUnpricedAudioTokens(), kMax);
    EXPECT_EQ(report.totalUsage().output, kMax);
    EXPECT_EQ(report.totalUsage().audioInput, std::numeric_limits<std::int64_t>::min());
}

TEST(VoiceTurnMetrics, MinimalJSONHasSevenKeys) {
    const nlohmann::json json = turn(Lane::legacyPipeline, Outcome::fellBack);
    EXPECT_EQ(json.dump(), R"({"estimatedUSD":0.0,"lane":"legacy","outcome":"fell_back","sessionID":"session",)"
                           R"("turnID":"turn","unpricedAudioTokens":0,"usage":{"audioInput":0,"audioOutput":0,)"
                           R"("cacheReadInput":0,"cacheWriteInput":0,"output":0,"uncachedInput":0}})");
}

TEST(VoiceTurnMetrics, FullRoundTrip) {
    VoiceTurnMetrics metrics = turn(Lane::deep, Outcome::interrupted, 1200);
    metrics.escalationReason = "needs the screen";
    metrics.transcriptionMs = 1;
    metrics.modelFirstTokenMs = 2;
    metrics.synthesisMs = 3;
    metrics.endOfSpeechToFirstAudioMs = 4;
    metrics.escalationToDeepFirstAudioMs = 5;
    metrics.usage = {1, 2, 3, 4, 5, 6};
    metrics.modelID = "model";
    metrics.estimatedUSD = 0.0125;
    metrics.unpricedAudioTokens = 9;
    metrics.synthesizedCharacters = 140;
    metrics.synthesizedAudioSeconds = 2.5;
    metrics.transcribedAudioSeconds = 1.25;
    const nlohmann::json json = metrics;
    EXPECT_EQ(json.size(), 18u);
    EXPECT_EQ(json.get<VoiceTurnMetrics>(), metrics);
}

TEST(VoiceTurnMetrics, DecodingRules) {
    const nlohmann::json base = turn(Lane::realtime, Outcome::completed);

    nlohmann::json withNull = base;
    withNull["modelTotalMs"] = nullptr;
    withNull["outcome"] = "fell_back";
    const auto decoded = withNull.get<VoiceTurnMetrics>();
    EXPECT_EQ(decoded.modelTotalMs, std::nullopt);
    EXPECT_EQ(decoded.outcome, Outcome::fellBack);

    const std::vector<std::pair<std::string, nlohmann::json>> broken = {
        {"lane", "legacyPipeline"},  {"outcome", "fellBack"},      {"turnID", 5},
        {"estimatedUSD", "0.1"},     {"unpricedAudioTokens", 1.5}, {"transcriptionMs", "12"},
        {"usage", nlohmann::json::object()},
    };
    for (const auto& [key, value] : broken) {
        nlohmann::json json = base;
        json[key] = value;
        EXPECT_THROW(json.get<VoiceTurnMetrics>(), json::JsonError) << key;
    }
    for (const char* required : {"turnID", "sessionID", "lane", "usage", "estimatedUSD", "unpricedAudioTokens",
                                 "outcome"}) {
        nlohmann::json json = base;
        json.erase(required);
        EXPECT_THROW(json.get<VoiceTurnMetrics>(), json::JsonError) << required;
    }
}

} // namespace
} // namespace vesk::kit
