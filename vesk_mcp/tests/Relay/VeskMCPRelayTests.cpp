// The relay as its MCP client sees it: the real vesk-mcp program with lines on
// its standard input, against a fake application on 127.0.0.1 that opens the
// sealed requests with the client's token and seals its answers.

#include "Base/System/System.h"
#include "Base/tests/TestSupport.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/Testing/TestHttpServer.h"
#include "VeskKit/Services/Connector/ConnectorDiscoveryFile.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesk::relay {
namespace {

namespace Wire = kit::ConnectorWire;
using platform::testing::TestHttpExchange;
using platform::testing::TestHttpServer;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kTooLarge = R"({"error":{"code":-32600,"message":"The MCP request is too large."},"id":null,"jsonrpc":"2.0"})";

std::string errorLine(const std::string& id, int code, std::string_view message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + std::string(message) + R"("},"id":)" +
           id + R"(,"jsonrpc":"2.0"})" + "\n";
}

/// The application's side: what it answers to each opened message.
using Answer = std::function<kit::ConnectorSealedResponseEnvelope(const std::string& message)>;

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override { dataHome_ = std::make_unique<testing::TemporaryFolder>("vesk-relay"); }

    void serve(Answer answer) {
        server_.setHandler([answer = std::move(answer)](TestHttpExchange& exchange) {
            const std::string& body = exchange.request().body;
            const crypto::ByteView sealed = crypto::asBytes(body);
            std::string message;
            try {
                message = crypto::toString(Wire::openRequest(sealed, kToken));
            } catch (const std::exception&) {
                exchange.respond(401, {{"Content-Type", "application/json"}}, "{}");
                return;
            }
            const crypto::Bytes reply = Wire::sealResponse(answer(message), kToken, sealed);
            exchange.respond(200, {{"Content-Type", std::string(Wire::sealedContentType)}}, crypto::toString(reply));
        });
        publish(server_.port(), true);
    }

    void publish(std::int64_t port, bool enabled) {
        kit::ConnectorDiscoveryFile::write({port, enabled}, dataHome_->path() / "Orvane");
    }

    platform::ProcessResult relay(const std::string& input, const std::string& token = kToken) {
        platform::ProcessRequest request;
        request.executable = VESK_MCP_PATH;
        request.environmentMode = platform::ProcessRequest::Environment::exact;
        request.environment = {{"XDG_DATA_HOME", dataHome_->path().string()},
                               {"HOME", dataHome_->path().string()},
                               {"VESK_CONNECTOR_TOKEN", token}};
        request.standardInput = input;
        platform::LinuxProcessRunner runner;
        platform::ProcessResult result = runner.run(request);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, "");
        return result;
    }

    std::unique_ptr<testing::TemporaryFolder> dataHome_;
    TestHttpServer server_;
};

kit::ConnectorSealedResponseEnvelope ok(const std::string& body) { return {200, crypto::toBytes(body)}; }

TEST_F(RelayTest, RelaysEachLineAndAnswersAnOverlongLineWithoutStopping) {
    serve([](const std::string& message) { return ok("echo " + message); });
    const std::string input = std::string(65'537, 'x') + "\n" + R"({"jsonrpc":"2.0","id":1,"method":"ping"})" +
                              "\r\n\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    EXPECT_EQ(relay(input).standardOutput, kTooLarge + "\n" + R"(echo {"jsonrpc":"2.0","id":1,"method":"ping"})" +
                                               "\n" + R"(echo {"jsonrpc":"2.0","id":2,"method":"ping"})" + "\n");
    // What reached the application was sealed, on the sealed path, with its media type.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/mcp/sealed");
    EXPECT_EQ(requests[0].header("Content-Type"), std::string(Wire::sealedContentType));
    EXPECT_EQ(requests[0].header("Accept"), std::string(Wire::sealedContentType));
    EXPECT_EQ(requests[0].header("MCP-Protocol-Version"), "2025-11-25");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

TEST_F(RelayTest, AnEmptyInnerAnswerToARequestStopsTheRelay) {
    serve([](const std::string&) { return kit::ConnectorSealedResponseEnvelope{202, {}}; });
    const std::string input = std::string(R"({"jsonrpc":"2.0","method":"notifications/initialized"})") + "\n" +
                              R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})" + "\n" +
                              R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})" + "\n";
    // The notification gets nothing; the request with id 7 gets the error and the relay ends.
    EXPECT_EQ(relay(input).standardOutput, errorLine("7", -32603, "Tavren returned an empty response."));
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(RelayTest, InnerRefusalsAreAnsweredInTheRelaysWords) {
    const std::string invalid = std::string(R"({"error":{"code":-32000,"message":")") +
                                std::string(Wire::invalidConnectionMessage) + R"("},"id":null,"jsonrpc":"2.0"})";
    serve([&](const std::string& message) -> kit::ConnectorSealedResponseEnvelope {
        if (message.find("\"id\":1") != std::string::npos) return {403, crypto::toBytes(R"({"error":"nope"})")};
        if (message.find("\"id\":2") != std::string::npos) return {200, {}};
        return {401, crypto::toBytes(invalid)};
    });
    EXPECT_EQ(relay(R"({"jsonrpc":"2.0","id":1,"method":"a"})"
                    "\n"
                    R"({"jsonrpc":"2.0","id":true,"method":"b"})"
                    "\n")
                  .standardOutput,
              errorLine("1", -32000, "Tavren rejected the connector request.") +
                  errorLine("null", -32000, Wire::invalidConnectionMessage));
    // An empty 200 answer also stops the relay.
    EXPECT_EQ(relay(R"({"jsonrpc":"2.0","id":2,"method":"a"})"
                    "\n"
                    R"({"jsonrpc":"2.0","id":3,"method":"a"})")
                  .standardOutput,
              errorLine("2", -32603, "Tavren returned an empty response."));
}

TEST_F(RelayTest, AnAnswerThatIsNotSealedForThisRequestIsAnInvalidConnection) {
    server_.setHandler([](TestHttpExchange& exchange) {
        exchange.respond(302, {{"Location", "http://127.0.0.1:1/elsewhere"}}, "");
    });
    publish(server_.port(), true);
    EXPECT_EQ(relay(R"({"jsonrpc":"2.0","id":"a","method":"x"})").standardOutput,
              errorLine(R"("a")", -32000, Wire::invalidConnectionMessage));
    EXPECT_EQ(server_.requests().size(), 1u); // the redirect was not followed
}

TEST_F(RelayTest, NoApplicationListeningIsNotRunning) {
    // A port that was just free: bind, note it, close.
    std::int64_t port = 0;
    {
        TestHttpServer gone;
        port = gone.port();
    }
    publish(port, true);
    const std::string line = R"({"jsonrpc":"2.0","id":5,"method":"initialize"})";
    EXPECT_EQ(relay(line + "\n" + line).standardOutput, errorLine("5", -32000, Wire::appNotRunningMessage));
}

TEST_F(RelayTest, UnusableConfigurationAnswersTheFirstLineAndEnds) {
    const std::string line = R"({"jsonrpc":"2.0","id":9,"method":"initialize"})";
    const std::string notRunning = errorLine("9", -32000, Wire::appNotRunningMessage);
    EXPECT_EQ(relay(line).standardOutput, notRunning); // no discovery file
    publish(4821, false);
    EXPECT_EQ(relay(line).standardOutput, notRunning);
    publish(4821, true);
    EXPECT_EQ(relay(line, std::string(63, 'a')).standardOutput, notRunning);
    EXPECT_EQ(relay(line, std::string(64, 'A')).standardOutput, notRunning);
    // No input at all: nothing is read or written.
    EXPECT_EQ(relay("").standardOutput, "");
}

} // namespace
} // namespace vesk::relay
