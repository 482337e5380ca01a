#include "Base/Text/Regex.h"
#include "ModelClients/OpenAI/OpenAIClient.h"
#include "ModelClients/OpenAI/SafetyIdentifier.h"
#include "ModelClients/tests/ModelClientsTestSupport.h"
#include "Platform/Defaults/FakeDefaults.h"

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
    "event: response.output_text.delta",
    R"(data: {"type":"response.output_text.delta","delta":"Hello"})",
    R"(data: {"type":"response.completed","response":{}})",
};

struct RelayFixture {
    TestHttpServer server;
    TestEnvironment test;
    std::shared_ptr<std::atomic<int>> enrolments = std::make_shared<std::atomic<int>>(0);
    bool relay = true;
    bool storedRoute = true;
    std::string key;

    OpenAIClient client(std::optional<int> maxRetries = std::nullopt) {
        OpenAIClient::Configuration configuration;
        configuration.apiKey = [key = key] { return std::optional(key); };
        configuration.baseURL = url(server.url("/direct"));
        configuration.useHostedProxy = [relay = relay] { return relay; };
        const std::string base = server.url("/relay/u/openai");
        configuration.hostedRoute = [base, stored = storedRoute]() -> std::optional<OpenAIClient::Route> {
            if (!stored) return std::nullopt;
            return OpenAIClient::Route{url(base), "stored"};
        };
        configuration.reenrollHostedRoute = [base, enrolments = enrolments] {
            return OpenAIClient::Route{url(base), "fresh-" + std::to_string(++*enrolments)};
        };
        configuration.session = loopbackSession();
        configuration.maxRetries = maxRetries;
        configuration.safetyIdentifier = [] { return std::string("vesk_0123456789abcdef0123456789abcdef"); };
        configuration.environment = test.environment();
        return OpenAIClient(std::move(configuration));
    }
};

TEST(OpenAIClient, SendsInstructionsInputItemsAndTheSafetyIdentifierThroughTheRelay) {
    RelayFixture relay;
    relay.server.setHandler([](TestHttpExchange& exchange) { sendEventStream(exchange, kHelloScript); });
    ModelRequest request("gpt-6.1-sol", "System", true, {"ctx"}, {}, {}, 2000, 0.7, ModelReasoningEffort::xhigh,
                         kit::UsageLane::ask, "q-7", false);
    ChatMessage user;
    user.content = {ChatMessage::Text{"Look"}, ChatMessage::Image{"image/jpeg", "QUJD"}, ChatMessage::Text{"here"}};
    ChatMessage assistant;
    assistant.role = ChatRole::assistant;
    assistant.content = {ChatMessage::Thinking{"hidden", "sig"}, ChatMessage::Text{"Calling"},
                         ChatMessage::ToolUse{"call_1", "search", R"({"q":"x"})"}};
    ChatMessage result;
    result.content = {ChatMessage::ToolResult{"call_1", "found"}};
    request.messages = {user, assistant, result, ChatMessage::user("a"), ChatMessage::user("b")};
    request.tools = {{"search", "Searches", "not json"}};

    const Outcome outcome = drain(relay.client().stream(request));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(outcome.events, (std::vector<ModelEvent>{text("Hello"), stopped("end_turn")}));
    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/relay/u/openai/v1/responses");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer stored");
    EXPECT_EQ(received[0].header("X-Tavren-Lane"), "ask");
    EXPECT_EQ(received[0].header("X-Tavren-Question-ID"), "q-7");
    EXPECT_EQ(received[0].header("X-Tavren-Question-Start"), std::nullopt);
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(
        received[0].body,
        R"({"model":"gpt-6.1-sol","instructions":"System\n\nctx","input":[)"
        R"({"role":"user","content":[{"type":"input_text","text":"Look"},{"type":"input_text","text":"here"},)"
        R"({"type":"input_image","image_url":"data:image\/jpeg;base64,QUJD","detail":"auto"}]},)"
        R"({"role":"assistant","content":"Calling"},)"
        R"({"type":"function_call","call_id":"call_1","name":"search","arguments":"{\"q\":\"x\"}"},)"
        R"({"type":"function_call_output","call_id":"call_1","output":"found"},)"
        R"({"role":"user","content":"a"},{"role":"user","content":"b"}],)"
        R"("max_output_tokens":2000,"stream":true,"store":false,"reasoning":{"effort":"xhigh"},)"
        R"("safety_identifier":"vesk_0123456789abcdef0123456789abcdef",)"
        R"("tools":[{"type":"function","name":"search","description":"Searches","parameters":{},"strict":false}]})");
    const auto body = nlohmann::json::parse(OpenAIClient::requestBody(makeRequest("gpt-6.1-sol"), "id"));
    EXPECT_FALSE(body.contains("tools"));
    EXPECT_FALSE(body.contains("temperature"));
}

TEST(OpenAIClient, DirectRequestsUseTheTrimmedKeyAndNoRelayHeadersAndNeverReenrol) {
    RelayFixture relay;
    relay.relay = false;
    relay.storedRoute = false;
    relay.key = "  sk-test \n";
    relay.server.setHandler([](TestHttpExchange& exchange) { exchange.respond(401, {}, "{}"); });
    const auto failure = drain(relay.client().stream(makeRequest("gpt-6.1-sol"))).failure();
    EXPECT_EQ(failure.failure(), AskFailure::invalidKey);
    EXPECT_FALSE(failure.usesHostedProxy());
    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/direct/v1/responses");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(received[0].header("X-Tavren-Lane"), std::nullopt);
    EXPECT_EQ(*relay.enrolments, 0);
}

TEST(OpenAIClient, WithoutRelayOrKeyFailsAtPreflightWithoutARequest) {
    RelayFixture relay;
    relay.relay = false;
    relay.storedRoute = false;
    const auto failure = drain(relay.client().stream(makeRequest("gpt-6.1-sol"))).failure();
    EXPECT_EQ(failure.failure(), AskFailure::invalidKey);
    EXPECT_EQ(failure.phase(), Phase::preflight);
    EXPECT_FALSE(failure.usesHostedProxy());
    EXPECT_TRUE(relay.server.requests().empty());
}

TEST(OpenAIClient, RelayWithoutRouteEnrolsAndA401RefreshesOnce) {
    RelayFixture relay;
    relay.storedRoute = false;
    std::atomic<int> calls = 0;
    relay.server.setHandler([&](TestHttpExchange& exchange) {
        if (calls++ == 0) {
            exchange.respond(401, {}, "{}");
        } else {
            sendEventStream(exchange, kHelloScript);
        }
    });
    const Outcome outcome = drain(relay.client().stream(makeRequest("gpt-6.1-sol")));
    ASSERT_FALSE(outcome.error);
    const auto received = relay.server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].header("Authorization"), "Bearer fresh-1");
    EXPECT_EQ(received[1].header("Authorization"), "Bearer fresh-2");
    EXPECT_EQ(relay.test.traces("Model request measured").size(), 2u);
}

TEST(OpenAIClient, RetryAfterIsHonouredUpTo300SecondsAndALongerOneEndsTheStream) {
    struct Case {
        int retryAfter;
        bool retried;
    };
    for (const Case c : {Case{120, true}, Case{301, false}}) {
        SCOPED_TRACE(c.retryAfter);
        RelayFixture relay;
        std::atomic<int> calls = 0;
        relay.server.setHandler([&](TestHttpExchange& exchange) {
            if (calls++ == 0) {
                exchange.respond(429, {{"Retry-After", std::to_string(c.retryAfter)}}, "{}");
            } else {
                sendEventStream(exchange, kHelloScript);
            }
        });
        auto stream = relay.client(2).stream(makeRequest("gpt-6.1-sol"));
        auto result = std::async(std::launch::async, [&] { return drain(std::move(stream)); });
        if (c.retried) {
            ASSERT_TRUE(relay.test.clock->waitForSleepers(1));
            relay.test.clock->advance(std::chrono::seconds(c.retryAfter - 1));
            EXPECT_EQ(relay.test.clock->sleeperCount(), 1u);
            relay.test.clock->advance(std::chrono::seconds(1));
        }
        const Outcome outcome = result.get();
        EXPECT_EQ(outcome.error == nullptr, c.retried);
        EXPECT_EQ(relay.server.requests().size(), c.retried ? 2u : 1u);
        if (!c.retried) {
            EXPECT_EQ(outcome.failure().failure(), AskFailure::rateLimited);
            EXPECT_EQ(outcome.failure().retryAfterSeconds(), 301);
        }
    }
}

TEST(OpenAIClient, RetryRules) {
    const auto failure = [](int status, AskFailure kind, std::optional<long long> retryAfter = std::nullopt,
                            Phase phase = Phase::response) {
        return ModelServiceFailure(kind, ModelServiceFailure::Provider::openAI, ModelServiceFailure::Operation::model,
                                   phase, true, "m", status, std::nullopt, std::nullopt, std::nullopt, retryAfter,
                                   std::nullopt);
    };
    const RetryRules rules{OpenAIClient::kRetryableStatusCodes, OpenAIClient::kLongestRetryAfter, true};
    const RetryBudget main = RetryBudget::given(std::nullopt);
    const RetryBudget background = RetryBudget::given(2);
    const std::chrono::nanoseconds noJitter{0};
    using std::chrono::seconds;

    EXPECT_EQ(retryDelay(failure(503, AskFailure::providerUnavailable), rules, main, 0, false, noJitter), seconds(1));
    EXPECT_EQ(retryDelay(failure(503, AskFailure::providerUnavailable, 5), rules, main, 0, false, noJitter),
              std::nullopt);
    EXPECT_EQ(retryDelay(failure(503, AskFailure::providerUnavailable), rules, main, 1, false, noJitter),
              std::nullopt);
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited), rules, main, 0, false, noJitter), std::nullopt);
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited, 10), rules, background, 0, false, noJitter),
              seconds(10));
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited), rules, background, 1, false, seconds(0)), seconds(4));
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited), rules, background, 2, false, noJitter), std::nullopt);
    EXPECT_EQ(retryDelay(failure(429, AskFailure::exhaustedQuota), rules, background, 0, false, noJitter),
              std::nullopt);
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited), rules, background, 0, true, noJitter), std::nullopt);
    EXPECT_EQ(retryDelay(failure(429, AskFailure::rateLimited, std::nullopt, Phase::stream), rules, background, 0,
                         false, noJitter),
              std::nullopt);
    EXPECT_EQ(retryDelay(failure(400, AskFailure::malformedResponse), rules, background, 0, false, noJitter),
              std::nullopt);
    EXPECT_EQ(retryDelay(failure(503, AskFailure::providerUnavailable), rules, main, 0, false,
                         std::chrono::milliseconds(500)),
              std::chrono::milliseconds(1500));
}

TEST(SafetyIdentifier, MadeOnceKeptInTheDefaultsAndReadBack) {
    auto defaults = std::make_shared<platform::FakeDefaults>();
    const std::string made = SafetyIdentifier(defaults).value();
    EXPECT_TRUE(Regex("vesk_[0-9a-f]{32}").matches(made));
    EXPECT_EQ(defaults->string(SafetyIdentifier::kDefaultsKey), made);
    EXPECT_EQ(SafetyIdentifier(defaults).value(), made);

    SafetyIdentifier shared(std::make_shared<platform::FakeDefaults>());
    std::vector<std::future<std::string>> firsts;
    for (int i = 0; i < 4; ++i) firsts.push_back(std::async(std::launch::async, [&] { return shared.value(); }));
    const std::string first = firsts[0].get();
    for (std::size_t i = 1; i < firsts.size(); ++i) EXPECT_EQ(firsts[i].get(), first);
}

} // namespace
} // namespace vesk::models
