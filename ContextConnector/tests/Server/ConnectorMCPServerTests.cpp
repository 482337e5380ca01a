#include "ContextConnector/HTTP/ConnectorServerError.h"
#include "ContextConnector/HTTP/LoopbackHTTPListener.h"
#include "ContextConnector/Server/ConnectorMCPHTTPHandler.h"
#include "ContextConnector/Server/ConnectorMCPServer.h"

#include "Base/Json/Coding.h"
#include "Base/Time/ManualClock.h"
#include "ContextConnector/tests/ConnectorTestSupport.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <gtest/gtest.h>

#include <future>

namespace vesk::connector {
namespace {

namespace Wire = kit::ConnectorWire;
using testing::token;

const Date kNow = Date::fromUnixSeconds(1'750'000'000);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        index->replace({{"client-a", token('a')}}, {{"client-a", {ConnectorGrant::profile, ConnectorGrant::write}}});
        port = testing::freePort();
    }

    std::unique_ptr<ConnectorMCPServer> makeServer(std::vector<std::int64_t> ports,
                                                   std::function<void()> hook = {}) {
        return std::make_unique<ConnectorMCPServer>(
            router, index, gate, [this](ConnectorDenialReason reason) { denials.withLock([&](auto& d) {
                d.push_back(reason); }); },
            std::move(hook), ConnectorMCPServer::Options{std::move(ports), clock});
    }

    std::string plain(const std::string& body, const std::string& headers = "") {
        return testing::exchange(port, testing::post(port, "/mcp", body,
                                                     "Authorization: Bearer " + token('a') + "\r\n" +
                                                         "Content-Type: application/json\r\nAccept: application/json, "
                                                         "text/event-stream\r\n" + headers));
    }

    std::vector<ConnectorDenialReason> takeDenials() {
        return denials.withLock([](auto& d) { return std::exchange(d, {}); });
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
    std::shared_ptr<ConnectorAuthorizationIndex> index = std::make_shared<ConnectorAuthorizationIndex>();
    std::shared_ptr<ConnectorRuntimeGate> gate = std::make_shared<ConnectorRuntimeGate>(true);
    std::shared_ptr<testing::FakeToolRouter> router = std::make_shared<testing::FakeToolRouter>(index);
    Guarded<std::vector<ConnectorDenialReason>> denials;
    std::int64_t port = 0;
};

TEST_F(ServerTest, PlainSessionInitializeListAndCall) {
    auto server = makeServer({port});
    ASSERT_EQ(server->start(), port);

    const auto initialized = json::parse(testing::bodyOf(plain(
        R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
        R"("clientInfo":{"name":"t","version":"1"}}})")));
    EXPECT_EQ(initialized["id"], 7);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(initialized["result"]["serverInfo"],
              json::parse(R"({"name":"orvane","title":"Ask Tavren Context Connector","version":"1.0.0"})"));
    EXPECT_EQ(initialized["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":true}})"));
    const auto unknownVersion = json::parse(testing::bodyOf(
        plain(R"({"jsonrpc":"2.0","id":"abc","method":"initialize","params":{"protocolVersion":"1999-01-01"}})")));
    EXPECT_EQ(unknownVersion["id"], "abc");
    EXPECT_EQ(unknownVersion["result"]["protocolVersion"], "2025-11-25");

    EXPECT_EQ(testing::statusOf(plain(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")), 202);

    const auto listed = json::parse(testing::bodyOf(plain(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")));
    ASSERT_EQ(listed["result"]["tools"].size(), 2u);
    EXPECT_EQ(listed["result"]["tools"][0]["name"], "get_profile");
    EXPECT_EQ(listed["result"]["tools"][0]["title"], "Get profile");
    EXPECT_EQ(listed["result"]["tools"][0]["annotations"],
              json::parse(R"({"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true})"));
    EXPECT_EQ(listed["result"]["tools"][1]["annotations"]["readOnlyHint"], false);

    const auto called = json::parse(
        testing::bodyOf(plain(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"get_profile"}})")));
    EXPECT_EQ(called["result"], json::parse(R"({"content":[{"type":"text","text":"called get_profile with {}"}],)"
                                            R"("isError":false})"));
    EXPECT_EQ(called["id"], 3);
}

TEST_F(ServerTest, RequestValidationAnswers) {
    auto server = makeServer({port});
    server->start();
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    EXPECT_EQ(testing::statusOf(plain(ping, "Origin: http://127.0.0.1\r\n")), 403);
    EXPECT_EQ(takeDenials(), std::vector{ConnectorDenialReason::browserOrigin});

    const std::string otherHost = testing::exchange(
        port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization: Bearer " + token('a') +
                  "\r\nContent-Type: application/json\r\nAccept: application/json\r\nContent-Length: " +
                  std::to_string(ping.size()) + "\r\n\r\n" + ping);
    EXPECT_EQ(testing::statusOf(otherHost), 421);
    EXPECT_EQ(takeDenials(), std::vector{ConnectorDenialReason::invalidHost});

    const std::string badToken = testing::exchange(
        port, testing::post(port, "/mcp", ping, "Authorization: Bearer " + token('b') +
                                                    "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"));
    EXPECT_EQ(testing::statusOf(badToken), 401);
    EXPECT_EQ(json::parse(testing::bodyOf(badToken))["error"]["message"], std::string(ConnectorMessages::badToken));
    EXPECT_EQ(takeDenials(), std::vector{ConnectorDenialReason::badToken});

    EXPECT_EQ(testing::statusOf(testing::exchange(port, testing::post(port, "/MCP", ping, ""))), 404);

    // The validator alone: a body over 64 KiB before the token.
    ConnectorHTTPRequestValidator validator(port, index, [this](ConnectorDenialReason r) {
        denials.withLock([&](auto& d) { d.push_back(r); });
    });
    mcp::HTTPRequest large{"POST", {{"Host", "LOCALHOST:" + std::to_string(port)}}, std::string(65'537, 'x'), "/mcp"};
    EXPECT_EQ(validator.validate(large, {})->status(), 413);
    large.body = std::string(65'536, 'x');
    EXPECT_EQ(validator.validate(large, {})->status(), 401);
    EXPECT_EQ(takeDenials(), (std::vector{ConnectorDenialReason::bodyTooLarge, ConnectorDenialReason::badToken}));
}

TEST_F(ServerTest, SealedRequestsAreAnsweredSealedAndOnlyOnce) {
    auto server = makeServer({port});
    server->start();
    const std::string message = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    const crypto::Bytes sealed = Wire::sealRequest(crypto::asBytes(message), token('a'), kNow);
    const std::string request =
        testing::post(port, "/mcp/sealed", crypto::toString(sealed),
                      "Content-Type: APPLICATION/VND.ORVANE.MCP-SEALED-V1\r\nMCP-Protocol-Version: 2025-11-25\r\n");
    const std::string first = testing::exchange(port, request);
    ASSERT_EQ(testing::statusOf(first), 200);
    EXPECT_NE(first.find("Cache-Control: no-store\r\n"), std::string::npos);
    const auto envelope = Wire::openResponse(crypto::asBytes(testing::bodyOf(first)), token('a'), sealed);
    EXPECT_EQ(envelope.statusCode, 200);
    EXPECT_EQ(json::parse(crypto::toString(envelope.body))["id"], 1);

    // The same body again is a replay.
    EXPECT_EQ(testing::statusOf(testing::exchange(port, request)), 401);
    // A token of no paired client, and a sealed request carrying a bearer header.
    const crypto::Bytes stranger = Wire::sealRequest(crypto::asBytes(message), token('b'), kNow);
    EXPECT_EQ(testing::statusOf(testing::exchange(
                  port, testing::post(port, "/mcp/sealed", crypto::toString(stranger),
                                      "Content-Type: application/vnd.orvane.mcp-sealed-v1\r\n"))),
              401);
    const crypto::Bytes again = Wire::sealRequest(crypto::asBytes(message), token('a'), kNow);
    EXPECT_EQ(testing::statusOf(testing::exchange(
                  port, testing::post(port, "/mcp/sealed", crypto::toString(again),
                                      "Content-Type: application/vnd.orvane.mcp-sealed-v1\r\nAuthorization: x\r\n"))),
              401);
    EXPECT_EQ(takeDenials(), std::vector<ConnectorDenialReason>(3, ConnectorDenialReason::badToken));

    // A sealed notification: a sealed 202 with an empty body.
    const crypto::Bytes note =
        Wire::sealRequest(crypto::asBytes(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), token('a'), kNow);
    const std::string accepted = testing::exchange(
        port, testing::post(port, "/mcp/sealed", crypto::toString(note),
                            "Content-Type: application/vnd.orvane.mcp-sealed-v1\r\n"));
    EXPECT_EQ(Wire::openResponse(crypto::asBytes(testing::bodyOf(accepted)), token('a'), note),
              (kit::ConnectorSealedResponseEnvelope{202, {}}));
}

TEST(ConnectorMCPHTTPHandler, ClientIdsAreReplacedAndRestored) {
    Guarded<std::vector<std::string>> seen;
    ConnectorMCPHTTPHandler handler(
        [&](const mcp::HTTPRequest& request) {
            seen.withLock([&](auto& s) { s.push_back(request.body.value_or("")); });
            const auto message = json::parse(request.body.value_or("null"));
            if (!message.is_object() || !message.contains("id")) return mcp::HTTPResponse::accepted();
            return mcp::HTTPResponse::data(json::write(json::Value{{"id", message["id"]}, {"result", 1}}), {});
        },
        nullptr, nullptr, nullptr, nullptr, "NS");
    auto send = [&](const std::string& body) {
        return handler.handle(mcp::HTTPRequest{"POST", {}, body, "/mcp"});
    };
    EXPECT_EQ(send(R"({"id":7,"method":"m"})").body, R"({"id":7,"result":1})");
    EXPECT_EQ(send(R"({"id":"abc","method":"m"})").body, R"({"id":"abc","result":1})");
    for (const std::string unchanged : {R"({"method":"n"})", R"({"id":1,"result":{}})", R"({"id":null,"method":"m"})",
                                        R"({"id":true,"method":"m"})", R"({"id":1.5,"method":"m"})"}) {
        send(unchanged);
    }
    const auto bodies = seen.snapshot();
    EXPECT_EQ(bodies[0], R"({"id":"vesk-NS-1","method":"m"})");
    EXPECT_EQ(bodies[1], R"({"id":"vesk-NS-2","method":"m"})");
    EXPECT_EQ(bodies[2], R"({"method":"n"})");
    EXPECT_EQ(bodies[3], R"({"id":1,"result":{}})");
    EXPECT_EQ(bodies[4], R"({"id":null,"method":"m"})");
    EXPECT_EQ(bodies[5], R"({"id":true,"method":"m"})");
    EXPECT_EQ(bodies[6], R"({"id":1.5,"method":"m"})");
    EXPECT_EQ(handler.handle(mcp::HTTPRequest{"POST", {}, "{}", "/mcp/"}).status(), 404);
    EXPECT_EQ(handler.handle(mcp::HTTPRequest{"POST", {}, "{}", std::nullopt}).status(), 404);
}

TEST_F(ServerTest, PortsAreTriedInOrder) {
    const std::int64_t held = testing::freePort();
    LoopbackHTTPListener holder(held, [](const mcp::HTTPRequest&) { return mcp::HTTPResponse::accepted(); });
    holder.start();
    auto server = makeServer({held, port});
    EXPECT_EQ(server->start(), port);
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(server->start(), port); // running: nothing new is built

    auto blocked = makeServer({held});
    EXPECT_THROW(blocked->start(), SystemError); // the last port's own error
    server->stop();
    EXPECT_FALSE(server->port().has_value());
}

TEST_F(ServerTest, GateAndStopCancelAStart) {
    gate->disable();
    auto server = makeServer({port});
    try {
        server->start();
        FAIL();
    } catch (const ConnectorServerError& e) {
        EXPECT_EQ(e.errorCase(), ConnectorServerErrorCase::connectorDisabled);
    }
    gate->enable();

    std::promise<void> entered;
    std::promise<void> release;
    auto waiting = makeServer({port}, [&] {
        entered.set_value();
        release.get_future().wait();
    });
    auto starting = std::async(std::launch::async, [&] { return waiting->start(); });
    entered.get_future().wait();
    waiting->stop();
    release.set_value();
    try {
        starting.get();
        FAIL();
    } catch (const ConnectorServerError& e) {
        EXPECT_EQ(e.errorCase(), ConnectorServerErrorCase::startupCancelled);
    }
    EXPECT_FALSE(waiting->port().has_value());
}

TEST(ConnectorGuards, ReplayGuardWindowAndCapacity) {
    const std::string token64 = token('a');
    auto sealedAt = [&](double unixSeconds) {
        return crypto::toString(Wire::sealRequest({}, token64, Date::fromUnixSeconds(unixSeconds)));
    };
    ConnectorSealedReplayGuard guard(2);
    const std::string future = sealedAt(1030);
    EXPECT_TRUE(guard.accept("a", future, Date::fromUnixSeconds(1000)));
    EXPECT_FALSE(guard.accept("a", future, Date::fromUnixSeconds(1149))); // still remembered
    EXPECT_TRUE(guard.accept("b", future, Date::fromUnixSeconds(1000)));  // another client
    EXPECT_FALSE(guard.accept("a", sealedAt(1001), Date::fromUnixSeconds(1001))); // full
    EXPECT_FALSE(guard.accept("a", sealedAt(879), Date::fromUnixSeconds(1000)));  // 121 s old
    EXPECT_FALSE(guard.accept("a", sealedAt(1031), Date::fromUnixSeconds(1000))); // 31 s ahead
    EXPECT_FALSE(guard.accept("a", std::string(11, 'x'), Date::fromUnixSeconds(1000)));
    EXPECT_TRUE(guard.accept("a", sealedAt(1140), Date::fromUnixSeconds(1152))); // the old records expired
}

TEST(ConnectorGuards, RateLimiterSlidingMinute) {
    ConnectorRateLimiter limiter;
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(limiter.consume("a", Date::fromUnixSeconds(i), 60));
    EXPECT_FALSE(limiter.consume("a", Date::fromUnixSeconds(59.5), 60));
    EXPECT_TRUE(limiter.consume("b", Date::fromUnixSeconds(59.5), 60));
    EXPECT_TRUE(limiter.consume("a", Date::fromUnixSeconds(60), 60));
    EXPECT_FALSE(limiter.consume("c", Date::fromUnixSeconds(0), 0));
}

} // namespace
} // namespace vesk::connector
