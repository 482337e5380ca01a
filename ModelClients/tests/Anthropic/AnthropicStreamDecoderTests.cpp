#include "ModelClients/Anthropic/AnthropicStreamDecoder.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::models {
namespace {

using namespace testing;
using kit::AskFailure;

std::string lines(std::initializer_list<std::string_view> items) {
    std::string body;
    for (auto item : items) body += std::string(item) + "\n\n";
    return body;
}

DecodedStream decode(const std::string& body, const TestEnvironment& test = TestEnvironment()) {
    return decodeStream<AnthropicStreamDecoder>(body, "claude-haiku-5-5", "req_stream1", test);
}

constexpr std::string_view kStop = R"(data: {"type":"message_stop"})";

TEST(AnthropicStreamDecoder, YieldsThinkingBeforeTheToolUseOfTheSameStopAndJoinsPieces) {
    const auto decoded = decode(lines({
        "event: message_start",
        R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"Let "}})",
        R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"me think"}})",
        R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"sig"}})",
        R"(data: {"type":"content_block_stop","index":0})",
        R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"tu_1","name":"search","input":{"q":"ignored"}}})",
        R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"q\":"}})",
        R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"\"x\"}"}})",
        R"(data: {"type":"content_block_stop","index":1})",
        R"(data: {"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":12}})",
        kStop,
    }));
    ASSERT_FALSE(decoded.failure) << decoded.failure->code();
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{
                                  ModelEvent{ModelEvent::Thinking{"Let me think", "sig"}},
                                  toolUse("tu_1", "search", R"({"q":"x"})"),
                                  stopped("tool_use"),
                                  usage(0, 12),
                              }));
}

TEST(AnthropicStreamDecoder, AssemblesInterleavedToolUsesSeparatelyAndDefaultsEmptyInput) {
    const auto decoded = decode(lines({
        R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"a","name":"one"}})",
        R"(data: {"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"b","name":"two"}})",
        R"(data: {"type":"content_block_delta","index":2,"delta":{"partial_json":"{\"n\":2}"}})",
        R"(data: {"type":"content_block_delta","index":7,"delta":{"partial_json":"lost"}})",
        R"(data: {"type":"content_block_stop","index":2})",
        R"(data: {"type":"content_block_stop","index":1})",
        kStop,
    }));
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{toolUse("b", "two", R"({"n":2})"), toolUse("a", "one", "{}")}));
}

TEST(AnthropicStreamDecoder, ThinkingWithoutSignatureIsDroppedRedactedThinkingIsKept) {
    const auto decoded = decode(lines({
        R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":"t"}})",
        R"(data: {"type":"content_block_stop","index":0})",
        R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"redacted_thinking","data":"opaque"}})",
        R"(data: {"type":"content_block_stop","index":1})",
        R"(data: {"type":"content_block_start","index":2,"content_block":{"type":"text","text":"not yielded"}})",
        R"(data: {"type":"content_block_delta","index":2,"delta":{"type":"text_delta","text":"Hello"}})",
        "data: [DONE]",
        kStop,
    }));
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events,
              (std::vector<ModelEvent>{ModelEvent{ModelEvent::RedactedThinking{"opaque"}}, text("Hello")}));
}

TEST(AnthropicStreamDecoder, EndsOfTheStream) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<ModelEvent> events;
        std::optional<AskFailure> failure;
    };
    const std::vector<Case> cases = {
        {"pings and stop only", lines({R"(data: {"type":"ping"})", kStop}), {}, AskFailure::emptyResponse},
        {"blank text is no useful output",
         lines({R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"   "}})", kStop}),
         {text("   ")},
         AskFailure::emptyResponse},
        {"no message_stop after text",
         lines({R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hi"}})"}),
         {text("Hi")},
         AskFailure::malformedResponse},
        {"a refusal yields its stop and usage first",
         lines({R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"},"usage":{"output_tokens":3}})",
                kStop}),
         {stopped("refusal"), usage(0, 3)},
         AskFailure::providerRefusal},
        {"a payload that is not JSON", lines({"data: {oops"}), {}, AskFailure::malformedResponse},
        {"a payload without a string type", lines({R"(data: {"type":5})"}), {}, AskFailure::malformedResponse},
        {"an overloaded error after text",
         lines({R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hi"}})",
                R"(data: {"type":"error","error":{"type":"overloaded_error","message":"busy"}})"}),
         {text("Hi")},
         AskFailure::providerUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(c.body);
        EXPECT_EQ(decoded.events, c.events);
        ASSERT_EQ(decoded.failure.has_value(), c.failure.has_value());
        if (!c.failure) continue;
        EXPECT_EQ(decoded.failure->failure(), *c.failure);
        EXPECT_EQ(decoded.failure->phase(), ModelServiceFailure::Phase::stream);
        EXPECT_EQ(decoded.failure->httpStatus(), 200);
        EXPECT_EQ(decoded.failure->correlationID(), "req_stream1");
    }
}

TEST(AnthropicStreamDecoder, BooksUsageAndTracesDroppedThinkingBlocks) {
    TestEnvironment test;
    const auto decoded = decode(
        lines({
            R"(data: {"type":"message_start","message":{"input_transformations":[{"reason":"prefix_binding_mismatch"},{"reason":"other"},{"reason":"prefix_binding_mismatch"}],"usage":{"input_tokens":10,"cache_creation_input_tokens":20,"cache_read_input_tokens":30}}})",
            R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hi"}})",
            R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":5}})",
            kStop,
        }),
        test);
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{usage(60, 0), text("Hi"), stopped("end_turn"), usage(0, 5)}));

    const auto month = test.ledger->currentMonth(test.clock->now()).usage;
    EXPECT_EQ(month.uncachedInput, 10);
    EXPECT_EQ(month.cacheWriteInput, 20);
    EXPECT_EQ(month.cacheReadInput, 30);
    EXPECT_EQ(month.output, 5);

    const auto dropped = test.traces("Thinking prefix changed");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].metrics().at("dropped_blocks"), 2);
    const auto usageTraces = test.traces("Model usage");
    ASSERT_EQ(usageTraces.size(), 2u);
    EXPECT_EQ(usageTraces[0].detail(), "lane=ask model=claude-haiku-5-5");
    EXPECT_EQ(usageTraces[0].metrics().at("cache_read_tokens"), 30);
}

TEST(AnthropicStreamDecoder, ZeroInputUsageAndNegativeOutputCountsBookNothing) {
    TestEnvironment test;
    const auto decoded = decode(
        lines({
            R"(data: {"type":"message_start","message":{"usage":{"input_tokens":0,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}})",
            R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hi"}})",
            R"(data: {"type":"message_delta","usage":{"output_tokens":-4}})",
            kStop,
        }),
        test);
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{text("Hi")}));
    EXPECT_TRUE(test.ledger->currentMonth(test.clock->now()).usage.isEmpty());
}

TEST(AnthropicStreamDecoder, WholeRecordedStreamEntryPoint) {
    EXPECT_EQ(decodeAnthropicEventStream(lines({R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"a"}})",
                                                 kStop})),
              (std::vector<ModelEvent>{text("a")}));
    EXPECT_THROW(decodeAnthropicEventStream("data: nope\n"), ModelServiceFailure);
}

} // namespace
} // namespace vesk::models
