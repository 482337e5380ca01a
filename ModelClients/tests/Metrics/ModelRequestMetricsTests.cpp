#include "Base/Time/ManualClock.h"
#include "ModelClients/Metrics/ModelRequestMetrics.h"
#include "ModelClients/Vocabulary/ModelRequest.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnostics.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vesk::models {
namespace {

using nlohmann::json;

TEST(ModelRequestMetrics, CountIsAWholeNonNegativeNumberNeverABoolean) {
    const json values = json::parse(R"([5, 5.0, 5.5, -1, true, "5", null, 0])");
    EXPECT_EQ(ModelRequestMetrics::count(&values[0]), 5);
    EXPECT_EQ(ModelRequestMetrics::count(&values[1]), 5);
    EXPECT_EQ(ModelRequestMetrics::count(&values[2]), std::nullopt);
    EXPECT_EQ(ModelRequestMetrics::count(&values[3]), std::nullopt);
    EXPECT_EQ(ModelRequestMetrics::count(&values[4]), std::nullopt);
    EXPECT_EQ(ModelRequestMetrics::count(&values[5]), std::nullopt);
    EXPECT_EQ(ModelRequestMetrics::count(&values[6]), std::nullopt);
    EXPECT_EQ(ModelRequestMetrics::count(&values[7]), 0);
    EXPECT_EQ(ModelRequestMetrics::count(nullptr), std::nullopt);
}

TEST(ModelRequestMetrics, AnthropicUsage) {
    ModelRequestMetrics metrics;
    metrics.reportedOutputTokens = 7;
    metrics.anthropicInputUsage(
        json::parse(R"({"input_tokens":10,"cache_read_input_tokens":90,"cache_creation_input_tokens":0})"));
    EXPECT_EQ(metrics.reportedUncachedInputTokens, 10);
    EXPECT_EQ(metrics.reportedCacheReadTokens, 90);
    EXPECT_EQ(metrics.reportedCacheWriteTokens, 0);
    EXPECT_EQ(metrics.reportedInputTokens, 100);
    EXPECT_EQ(metrics.reportedOutputTokens, 7);

    metrics.anthropicInputUsage(json::parse(R"({"input_tokens":10,"cache_read_input_tokens":90})"));
    EXPECT_EQ(metrics.reportedUncachedInputTokens, 10);
    EXPECT_EQ(metrics.reportedCacheWriteTokens, std::nullopt);
    EXPECT_EQ(metrics.reportedInputTokens, std::nullopt);

    metrics.anthropicInputUsage(json::parse(
        R"({"input_tokens":9223372036854775807,"cache_read_input_tokens":1,"cache_creation_input_tokens":0})"));
    EXPECT_EQ(metrics.reportedInputTokens, std::nullopt);

    metrics.anthropicInputUsage(
        json::parse(R"({"input_tokens":true,"cache_read_input_tokens":1,"cache_creation_input_tokens":0})"));
    EXPECT_EQ(metrics.reportedUncachedInputTokens, std::nullopt);
    EXPECT_EQ(metrics.reportedInputTokens, std::nullopt);
}

TEST(ModelRequestMetrics, OpenAIUsage) {
    const auto read = [](const char* usage) {
        ModelRequestMetrics metrics;
        metrics.openAIUsage(json::parse(usage));
        return metrics;
    };
    auto full = read(
        R"({"input_tokens":100,"output_tokens":5,"input_tokens_details":{"cached_tokens":60,"cache_write_tokens":10}})");
    EXPECT_EQ(full.reportedInputTokens, 100);
    EXPECT_EQ(full.reportedOutputTokens, 5);
    EXPECT_EQ(full.reportedCacheReadTokens, 60);
    EXPECT_EQ(full.reportedCacheWriteTokens, 10);
    EXPECT_EQ(full.reportedUncachedInputTokens, 30);

    EXPECT_EQ(read(R"({"input_tokens":100,"input_tokens_details":{"cached_tokens":60}})").reportedUncachedInputTokens,
              std::nullopt);
    EXPECT_EQ(read(R"({"input_tokens":100,"input_tokens_details":{"cached_tokens":120,"cache_write_tokens":0}})")
                  .reportedUncachedInputTokens,
              std::nullopt);
    const auto notAnObject = read(R"({"input_tokens":100,"input_tokens_details":[1]})");
    EXPECT_EQ(notAnObject.reportedCacheReadTokens, std::nullopt);
    EXPECT_EQ(read(R"({"input_tokens":-1,"output_tokens":false})").reportedOutputTokens, std::nullopt);
}

TEST(ModelRequestMetrics, MeasurementsOfABareRecord) {
    ModelRequestMetrics metrics;
    metrics.requestBytes = 1200;
    metrics.serializationMilliseconds = 3.5;
    metrics.dispatchStarted = 99;
    const std::map<std::string, double> expected{
        {"request_bytes", 1200},
        {"serialization_ms", 3.5},
        {"stream_terminal", 0},
        {"provider_prefill_available", 0},
        {"reported_input_tokens_available", 0},
        {"reported_uncached_tokens_available", 0},
        {"reported_cache_read_tokens_available", 0},
        {"reported_cache_write_tokens_available", 0},
        {"reported_output_tokens_available", 0},
        {"first_useful_output_available", 0},
    };
    EXPECT_EQ(metrics.measurements(), expected);

    metrics.reportedOutputTokens = 12;
    metrics.firstUsefulOutputMilliseconds = 250;
    metrics.terminalReceived = true;
    const auto view = metrics.measurements();
    EXPECT_EQ(view.at("reported_output_tokens"), 12);
    EXPECT_EQ(view.at("reported_output_tokens_available"), 1);
    EXPECT_EQ(view.at("first_useful_output_ms"), 250);
    EXPECT_EQ(view.at("stream_terminal"), 1);
}

TEST(ModelRequestMetrics, RecordTracesAndCallsTheBoundObserver) {
    const ModelRequest request("gpt-6.1-sol", "", false, {}, {}, {}, 900, std::nullopt, ModelReasoningEffort::low,
                               kit::UsageLane::ask);
    EXPECT_EQ(ModelRequestMetrics::traceDetail("openai", request),
              "provider=openai lane=ask model=gpt-6.1-sol request_id=" + request.billingDispatchID);

    kit::DeveloperDiagnostics diagnostics(10, [] { return true; });
    const ManualClock clock(Date::fromUnixSeconds(1'700'000'000));
    ModelRequestMetrics metrics;
    metrics.requestBytes = 10;
    int observed = 0;
    ModelRequestMetrics::observer().withValue(
        [&](const ModelRequestMetrics& seen) {
            ++observed;
            EXPECT_EQ(seen.requestBytes, 10);
        },
        [&] { metrics.record("openai", request, diagnostics, clock); });
    EXPECT_EQ(observed, 1);

    const auto events = diagnostics.snapshot(std::nullopt, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title(), "Model request measured");
    EXPECT_EQ(events[0].stage(), kit::DeveloperTraceStage::model);
    EXPECT_EQ(events[0].metrics().at("output_token_ceiling"), 900);
    EXPECT_EQ(events[0].ts(), 1'700'000'000'000);

    metrics.record("openai", request, diagnostics, clock); // no observer bound: nothing to call
    EXPECT_EQ(observed, 1);
}

} // namespace
} // namespace vesk::models
