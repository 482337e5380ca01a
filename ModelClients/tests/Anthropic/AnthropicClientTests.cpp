#include "ModelClients/Anthropic/AnthropicClient.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vesk::models {
namespace {

using namespace testing;
using kit::AskFailure;
using Phase = ModelServiceFailure::Phase;

const std::vector<std::string> kHelloScript = {
    "event: content_block_delta",
    R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hello"}})",
    R"(data: {"type":"message_stop"})",
};

/// A client against `server` as the relay, with a stored token "stored" and
/// a re-enrolment that hands out "fresh-N" under "/u/anthropic".
struct RelayFixture {
    TestHttpServer server;
    TestEnvironment test;
    std::shared_ptr<std::atomic<int>> enrolments = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> storedToken = "stored";

    AnthropicClient client(std::optional<int> maxRetries = std::nullopt) {
        AnthropicClient::Configuration configuration;
        configuration.useHostedProxy = [] { return true; };
        const std::string base = server.url("/relay");
        configuration.hostedProxyBaseURL = [base] { return std::optional(url(base)); };
        configuration.hostedProxyToken = [token = storedToken] { return token; };
        configuration.reenrollHostedRoute = [base, enrolments = enrolments] {
            const int n = ++*enrolments;
            return AnthropicClient::Route{url(base).appendingPathComponent("u/anthropic"), "fresh-" + std::to_string(n)};
        };
        configuration.session = loopbackSession();
        configuration.maxRetries = maxRetries;
        configuration.environment = test.environment();
        return AnthropicClient(std::move(configuration));
    }
};

TEST(AnthropicClient, SendsTheMessagesBodyAndRelayHeaders) {
    RelayFixture relay;
    relay.server.setHandler([](TestHttpExchange& exchange) { sendEventStream(exchange, kHelloScript); });
    ModelRequest request("claude-haiku-5-5", "System", true, {"", "one", "two", "three"}, {}, {}, 513, 0.5,
                         ModelReasoningEffort::high, kit::UsageLane::turnRouting, "question-1", true);
    ChatMessage assistant;
    assistant.role = ChatRole::assistant;
    assistant.content = {ChatMessage::Thinking{"t", "s"}, ChatMessage::RedactedThinking{"r"},
                         ChatMessage::Text{"Hi"}, ChatMessage::ToolUse{"tu", "look", "not json"}};
    ChatMessage user;
    user.content = {ChatMessage::ToolResult{"tu", "done"}, ChatMessage::Image{"image/png", "AAAA"}};
    request.messages = {ChatMessage::user("Q"), assistant, user};
    request.tools = {{"look", "Looks", R"({"type":"object"})"}, {"bad", "Bad", "{"}};

    const Outcome outcome = drain(relay.client().stream(request));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.events, (std::vector<ModelEvent>{text("Hello")}));

    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 1u);
    const auto& sent = received[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/relay/v1/messages");
    EXPECT_EQ(sent.header("Authorization"), "Bearer stored");
    EXPECT_EQ(sent.header("X-Tavren-Lane"), "turn-routing");
    EXPECT_EQ(sent.header("X-Tavren-Question-ID"), "question-1");
    EXPECT_EQ(sent.header("X-Tavren-Question-Start"), "1");
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("anthropic-beta"), "thinking-binding-controls-2026-08-01");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("x-api-key"), std::nullopt);
    EXPECT_EQ(
        sent.body,
        R"({"model":"claude-haiku-5-5","max_tokens":513,)"
        R"("system":[{"type":"text","text":"System","cache_control":{"type":"ephemeral"}},)"
        R"({"type":"text","text":"one","cache_control":{"type":"ephemeral"}},{"type":"text","text":"two","cache_control":{"type":"ephemeral"}}],)"
        R"("messages":[{"role":"user","content":[{"type":"text","text":"Q"}]},)"
        R"({"role":"assistant","content":[{"type":"thinking","thinking":"t","signature":"s"},{"type":"redacted_thinking","data":"r"},)"
        R"({"type":"text","text":"Hi"},{"type":"tool_use","id":"tu","name":"look","input":{}}]},)"
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"tu","content":"done"},)"
        R"({"type":"image","source":{"type":"base64","media_type":"image\/png","data":"AAAA"}}]}],)"
        R"("stream":true,"output_config":{"effort":"low"},)"
        R"("thinking":{"type":"adaptive","block_binding":{"prefix_mismatch_behavior":"drop_block"}},)"
        R"("tools":[{"name":"look","description":"Looks","input_schema":{"type":"object"}},)"
        R"({"name":"bad","description":"Bad","input_schema":{}}]})");

    const auto measured = relay.test.traces("Model request measured");
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].metrics().at("request_bytes"), static_cast<double>(sent.body.size()));
}

TEST(AnthropicClient, ThinkingSwitchFollowsTheTokenBoundaryToolsAndHistory) {
    const auto thinking = [](const ModelRequest& request) {
        const auto body = nlohmann::json::parse(AnthropicClient::requestBody(request));
        return body.contains("thinking") ? body["thinking"]["type"].get<std::string>() : std::string("absent");
    };
    EXPECT_EQ(thinking(makeRequest("claude-haiku-5-5", 512)), "disabled");
    EXPECT_EQ(thinking(makeRequest("claude-haiku-5-5", 513)), "adaptive");
    ModelRequest withTool = makeRequest("claude-haiku-5-5", 100);
    withTool.tools = {{"t", "d", "{}"}};
    EXPECT_EQ(thinking(withTool), "adaptive");
    ModelRequest withHistory = makeRequest("claude-haiku-5-5", 100);
    withHistory.messages.push_back(ChatMessage{ChatRole::assistant, {ChatMessage::RedactedThinking{"x"}}});
    EXPECT_EQ(thinking(withHistory), "adaptive");

    ModelRequest other = makeRequest("claude-haiku-4-5-20251001", 4000);
    other.temperature = 0.25;
    const auto body = nlohmann::json::parse(AnthropicClient::requestBody(other));
    EXPECT_FALSE(body.contains("thinking"));
    EXPECT_FALSE(body.contains("output_config"));
    EXPECT_EQ(body["temperature"], 0.25);
    ModelRequest noTemperature = makeRequest("claude-haiku-5-5");
    noTemperature.temperature = 0.25; // this model takes no temperature
    EXPECT_FALSE(nlohmann::json::parse(AnthropicClient::requestBody(noTemperature)).contains("temperature"));
}

TEST(AnthropicClient, ReenrolsOnceAfter401AndUsesTheUpstreamPath) {
    RelayFixture relay;
    std::atomic<int> calls = 0;
    relay.server.setHandler([&](TestHttpExchange& exchange) {
        if (calls++ == 0) {
            exchange.respond(401, {{"x-request-id", "req_first"}}, R"({"error":{"type":"authentication_error"}})");
        } else {
            sendEventStream(exchange, kHelloScript);
        }
    });
    const Outcome outcome = drain(relay.client().stream(makeRequest("claude-sonnet-5")));
    ASSERT_FALSE(outcome.error);
    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].target, "/relay/u/anthropic/v1/messages");
    EXPECT_EQ(received[1].header("Authorization"), "Bearer fresh-1");
    EXPECT_EQ(received[1].header("anthropic-beta"), std::nullopt);
    EXPECT_EQ(*relay.enrolments, 1);
}

TEST(AnthropicClient, ASecond401EndsTheAttemptAndAMissingTokenEnrolsFirst) {
    RelayFixture relay;
    relay.storedToken = "";
    relay.server.setHandler([](TestHttpExchange& exchange) { exchange.respond(401, {}, "{}"); });
    const Outcome outcome = drain(relay.client().stream(makeRequest("claude-sonnet-5")));
    const auto failure = outcome.failure();
    EXPECT_EQ(failure.failure(), AskFailure::invalidKey);
    EXPECT_EQ(failure.phase(), Phase::response);
    EXPECT_EQ(failure.httpStatus(), 401);
    EXPECT_EQ(*relay.enrolments, 2); // the initial enrolment and the one after the first 401
    EXPECT_EQ(relay.server.requests().size(), 2u);
}

TEST(AnthropicClient, RefusesWithoutTheRelayBeforeSendingAnything) {
    RelayFixture relay;
    AnthropicClient::Configuration configuration = relay.client().configuration();
    configuration.useHostedProxy = [] { return false; };
    configuration.apiKey = [] { return std::optional<std::string>("sk-ignored"); };
    const Outcome outcome = drain(AnthropicClient(configuration).stream(makeRequest("claude-haiku-5-5")));
    const auto failure = outcome.failure();
    EXPECT_EQ(failure.failure(), AskFailure::relayUnavailable);
    EXPECT_EQ(failure.phase(), Phase::preflight);
    EXPECT_TRUE(relay.server.requests().empty());
}

TEST(AnthropicClient, EnrolmentFailureIsAnEnrollmentTransportFailure) {
    RelayFixture relay;
    AnthropicClient::Configuration configuration = relay.client().configuration();
    configuration.hostedProxyToken = [] { return std::optional<std::string>(); };
    configuration.reenrollHostedRoute = []() -> AnthropicClient::Route {
        throw kit::ModelAccess::HostedEnrollmentError::rejected(403);
    };
    const auto failure = drain(AnthropicClient(configuration).stream(makeRequest("claude-haiku-5-5"))).failure();
    EXPECT_EQ(failure.operation(), ModelServiceFailure::Operation::enrollment);
    EXPECT_EQ(failure.phase(), Phase::transport);
    EXPECT_TRUE(relay.server.requests().empty());
}

/// Runs `stream` to its end on another thread, moving the manual clock on
/// by `step` whenever the client sleeps, `sleeps` times.
Outcome drainAdvancing(AsyncStream<ModelEvent> stream, ManualClock& clock, int sleeps, std::chrono::nanoseconds step) {
    auto result = std::async(std::launch::async, [&] { return drain(std::move(stream)); });
    for (int i = 0; i < sleeps; ++i) {
        EXPECT_TRUE(clock.waitForSleepers(1));
        clock.advance(step);
    }
    return result.get();
}

TEST(AnthropicClient, MainClientRetriesAnUnavailableProviderOnceWhenAskedToWaitLittle) {
    struct Case {
        int status;
        std::optional<int> retryAfter;
        bool retried;
    };
    for (const Case c : {Case{503, std::nullopt, true}, Case{529, 2, true}, Case{503, 5, false},
                         Case{502, std::nullopt, false}, Case{429, std::nullopt, false}}) {
        SCOPED_TRACE(c.status);
        RelayFixture relay;
        std::atomic<int> calls = 0;
        relay.server.setHandler([&](TestHttpExchange& exchange) {
            if (calls++ == 0) {
                TestHeaders headers;
                if (c.retryAfter) headers.push_back({"Retry-After", std::to_string(*c.retryAfter)});
                exchange.respond(c.status, headers, "{}");
            } else {
                sendEventStream(exchange, kHelloScript);
            }
        });
        const Outcome outcome = drainAdvancing(relay.client().stream(makeRequest("claude-haiku-5-5")),
                                               *relay.test.clock, c.retried ? 1 : 0, std::chrono::seconds(2));
        EXPECT_EQ(relay.server.requests().size(), c.retried ? 2u : 1u);
        EXPECT_EQ(outcome.error == nullptr, c.retried);
        if (!c.retried) {
            EXPECT_EQ(outcome.failure().httpStatus(), c.status);
        }
    }
}

TEST(AnthropicClient, BackgroundClientMakesThreeAttemptsWithGrowingWaits) {
    RelayFixture relay;
    relay.server.setHandler([](TestHttpExchange& exchange) {
        exchange.respond(429, {{"Retry-After", "90"}, {"x-request-id", "req_busy"}}, "{}");
    });
    auto stream = relay.client(2).stream(makeRequest("claude-haiku-5-5", 100, kit::UsageLane::distillation));
    auto result = std::async(std::launch::async, [&] { return drain(std::move(stream)); });
    for (int retry = 0; retry < 2; ++retry) {
        ASSERT_TRUE(relay.test.clock->waitForSleepers(1));
        // The Retry-After of 90 s is capped at 60 s.
        relay.test.clock->advance(std::chrono::seconds(59));
        EXPECT_EQ(relay.test.clock->sleeperCount(), 1u);
        relay.test.clock->advance(std::chrono::seconds(1));
    }
    const auto failure = result.get().failure();
    EXPECT_EQ(failure.failure(), AskFailure::rateLimited);
    EXPECT_EQ(failure.correlationID(), "req_busy");
    EXPECT_EQ(relay.server.requests().size(), 3u);
}

TEST(AnthropicClient, ErrorBodiesAreCutAt64000BytesBeforeClassification) {
    // A provider-quota answer whose closing brace lies beyond the cut can no
    // longer be read as one.
    const std::string quota = R"({"error":{"type":"invalid_request_error","message":"quota reached"})";
    for (const bool padded : {false, true}) {
        // Declared before the relay, so it outlives the server thread still
        // sending it after the client stopped reading at the cut.
        const std::string body = quota + (padded ? std::string(70000, ' ') : std::string()) + "}";
        RelayFixture relay;
        relay.server.setHandler([&](TestHttpExchange& exchange) { exchange.respond(400, {}, body); });
        const auto failure = drain(relay.client().stream(makeRequest("claude-haiku-5-5"))).failure();
        EXPECT_EQ(failure.quotaOwner().has_value(), !padded);
        EXPECT_EQ(failure.failure(), padded ? AskFailure::malformedResponse : AskFailure::providerUnavailable);
    }
}

TEST(AnthropicClient, ATruncatedStreamFailsInTheStreamPhaseAndIsNotRetried) {
    RelayFixture relay;
    relay.server.setHandler([](TestHttpExchange& exchange) {
        exchange.sendHead(200, {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}});
        exchange.sendChunk(R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hel"}})"
                           "\n\n");
        exchange.sendRaw("5\r\nda"); // the connection closes inside a chunk
    });
    const Outcome outcome = drain(relay.client(2).stream(makeRequest("claude-haiku-5-5")));
    EXPECT_EQ(outcome.events, (std::vector<ModelEvent>{text("Hel")}));
    EXPECT_EQ(outcome.failure().phase(), Phase::stream);
    EXPECT_EQ(relay.server.requests().size(), 1u);
}

TEST(AnthropicClient, EndingTheStreamCancelsTheTransfer) {
    RelayFixture relay;
    std::promise<void> clientLeft;
    relay.server.setHandler([&](TestHttpExchange& exchange) {
        exchange.sendHead(200, {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}});
        exchange.sendChunk(R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"Hel"}})"
                           "\n\n");
        exchange.waitForClientToLeave();
        clientLeft.set_value();
    });
    {
        auto stream = relay.client().stream(makeRequest("claude-haiku-5-5"));
        EXPECT_EQ(stream.next(), text("Hel"));
    } // dropping the stream cancels it
    EXPECT_EQ(clientLeft.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

} // namespace
} // namespace vesk::models
