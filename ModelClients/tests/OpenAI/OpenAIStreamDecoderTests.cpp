#include "ModelClients/OpenAI/OpenAIStreamDecoder.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::models {
namespace {

using namespace testing;
using kit::AskFailure;

std::string lines(std::initializer_list<std::string_view> items) {
    std::string body;
    for (auto item : items) body += "data: " + std::string(item) + "\n\n";
    return body;
}

DecodedStream decode(const std::string& body, const TestEnvironment& test = TestEnvironment()) {
    return decodeStream<OpenAIStreamDecoder>(body, "gpt-6.1-sol", "req_oa", test);
}

constexpr std::string_view kCompleted = R"({"type":"response.completed","response":{}})";

TEST(OpenAIStreamDecoder, OneToolCallFromTwoClosingEvents) {
    const auto decoded = decode(lines({
        R"({"type":"response.output_item.added","output_index":1,"item":{"type":"function_call","name":"search","call_id":"call_1","arguments":""}})",
        R"({"type":"response.function_call_arguments.delta","output_index":1,"delta":"{\"q\":"})",
        R"({"type":"response.function_call_arguments.delta","output_index":1,"delta":"1}"})",
        R"({"type":"response.function_call_arguments.delta","output_index":9,"delta":"dropped"})",
        R"({"type":"response.function_call_arguments.done","output_index":1,"arguments":""})",
        R"({"type":"response.output_item.done","output_index":1,"item":{"type":"function_call","name":"search","call_id":"call_1","arguments":"{\"q\":2}"}})",
        kCompleted,
    }));
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{toolUse("call_1", "search", R"({"q":1})"), stopped("end_turn")}));
}

TEST(OpenAIStreamDecoder, PendingCallsFlushAtCompletionButNotAtIncomplete) {
    const std::string announced = lines({
        R"({"type":"response.output_item.added","output_index":0,"item":{"type":"function_call","name":"f","id":"item_1"}})",
        R"({"type":"response.function_call_arguments.delta","output_index":0,"delta":"{}"})",
        R"({"type":"response.output_text.delta","delta":"ok"})",
    });
    EXPECT_EQ(decode(announced + lines({kCompleted})).events,
              (std::vector<ModelEvent>{text("ok"), toolUse("item_1", "f", "{}"), stopped("end_turn")}));
    EXPECT_EQ(decode(announced + lines({R"({"type":"response.incomplete","response":{}})"})).events,
              (std::vector<ModelEvent>{text("ok"), stopped("incomplete")}));

    const auto unannounced = decode(lines({
        R"({"type":"response.output_item.done","output_index":3,"item":{"type":"function_call","call_id":"c9"}})",
        kCompleted,
    }));
    EXPECT_EQ(unannounced.events, (std::vector<ModelEvent>{toolUse("c9", "unknown_tool", "{}"), stopped("end_turn")}));
}

TEST(OpenAIStreamDecoder, StopReasonsAndEnds) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<ModelEvent> events;
        std::optional<AskFailure> failure;
    };
    const std::vector<Case> cases = {
        {"content filter",
         lines({R"({"type":"response.output_text.delta","delta":"x"})",
                R"({"type":"response.incomplete","response":{"incomplete_details":{"reason":"content_filter"}}})"}),
         {text("x"), stopped("content_filter")},
         std::nullopt},
        {"other incomplete reason",
         lines({R"({"type":"response.output_text.delta","delta":"x"})",
                R"({"type":"response.incomplete","response":{"incomplete_details":{"reason":"other"}}})"}),
         {text("x"), stopped("incomplete")},
         std::nullopt},
        {"whitespace only", lines({R"({"type":"response.output_text.delta","delta":" \n"})", kCompleted}),
         {text(" \n"), stopped("end_turn")}, AskFailure::emptyResponse},
        {"a plain JSON document", R"({"output":[]})", {}, AskFailure::malformedResponse},
        {"done marker and other lines change nothing",
         "event: x\n: comment\ndata: [DONE]\n" + lines({R"({"type":"response.output_text.delta","delta":"y"})", kCompleted}),
         {text("y"), stopped("end_turn")},
         std::nullopt},
        {"refusal", lines({R"({"type":"response.refusal.delta","delta":"no"})"}), {}, AskFailure::providerRefusal},
        {"rate limit error event",
         lines({R"({"type":"error","code":"rate_limit_exceeded","message":"slow down"})"}),
         {},
         AskFailure::rateLimited},
        {"bad payload", "data: [1,2]\n", {}, AskFailure::malformedResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(c.body);
        EXPECT_EQ(decoded.events, c.events);
        ASSERT_EQ(decoded.failure.has_value(), c.failure.has_value());
        if (!c.failure) continue;
        EXPECT_EQ(decoded.failure->failure(), *c.failure);
        EXPECT_EQ(decoded.failure->phase(), ModelServiceFailure::Phase::stream);
        EXPECT_EQ(decoded.failure->provider(), ModelServiceFailure::Provider::openAI);
    }
}

TEST(OpenAIStreamDecoder, UsageSplitsCachedAndWrittenInput) {
    TestEnvironment test;
    const auto decoded = decode(
        lines({
            R"({"type":"response.output_text.delta","delta":"x"})",
            R"({"type":"response.completed","response":{"usage":{"input_tokens":100,"output_tokens":7,"input_tokens_details":{"cached_tokens":60,"cache_write_tokens":25}}}})",
        }),
        test);
    ASSERT_FALSE(decoded.failure);
    EXPECT_EQ(decoded.events, (std::vector<ModelEvent>{text("x"), usage(100, 7), stopped("end_turn")}));
    const auto month = test.ledger->currentMonth(test.clock->now()).usage;
    EXPECT_EQ(month.uncachedInput, 15);
    EXPECT_EQ(month.cacheWriteInput, 25);
    EXPECT_EQ(month.cacheReadInput, 60);
    EXPECT_EQ(month.output, 7);
    const auto traces = test.traces("Model usage");
    ASSERT_EQ(traces.size(), 1u);
    // The trace keeps the detail in its cleaned, key-sorted form.
    EXPECT_EQ(traces[0].detail(), "lane=ask model=gpt-6.1-sol provider=openai");
    EXPECT_EQ(traces[0].metrics().at("input_tokens"), 15);

    TestEnvironment capped;
    const auto overCached = decode(
        lines({R"({"type":"response.output_text.delta","delta":"x"})",
               R"({"type":"response.completed","response":{"usage":{"input_tokens":10,"output_tokens":0,"input_tokens_details":{"cached_tokens":40}}}})"}),
        capped);
    const auto cappedMonth = capped.ledger->currentMonth(capped.clock->now()).usage;
    EXPECT_EQ(cappedMonth.cacheReadInput, 10);
    EXPECT_EQ(cappedMonth.uncachedInput, 0);

    TestEnvironment empty;
    const auto zero = decode(lines({R"({"type":"response.output_text.delta","delta":"x"})",
                                    R"({"type":"response.completed","response":{"usage":{"input_tokens":0,"output_tokens":0}}})"}),
                             empty);
    EXPECT_EQ(zero.events, (std::vector<ModelEvent>{text("x"), stopped("end_turn")}));
    EXPECT_TRUE(empty.ledger->currentMonth(empty.clock->now()).usage.isEmpty());
}

TEST(OpenAIStreamDecoder, WholeRecordedStreamEntryPoint) {
    EXPECT_EQ(decodeOpenAIEventStream(lines({R"({"type":"response.output_text.delta","delta":"a"})", kCompleted})),
              (std::vector<ModelEvent>{text("a"), stopped("end_turn")}));
    EXPECT_THROW(decodeOpenAIEventStream(""), ModelServiceFailure);
}

} // namespace
} // namespace vesk::models
