#include "ContextConnector/HTTP/ConnectorHTTPParser.h"
#include "ContextConnector/HTTP/LoopbackHTTPListener.h"

#include "Base/Time/ManualClock.h"
#include "ContextConnector/tests/ConnectorTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::connector {
namespace {

namespace Parser = ConnectorHTTPParser;
using Kind = Parser::ParseResult::Kind;

std::string head(const std::string& lines) { return lines + "\r\n\r\n"; }

TEST(ConnectorHTTPParser, RefusalsInTheirOrder) {
    struct Row {
        std::string bytes;
        Kind kind;
        int status;
        std::string message;
    };
    const std::string line = "POST /mcp HTTP/1.1\r\nHost: a";
    // A header block of exactly 16,384 bytes (the blank line not counted).
    const std::string exact = line + "\r\nX: " + std::string(16'384 - line.size() - 5, 'x');
    ASSERT_EQ(exact.size(), 16'384u);
    const std::vector<Row> rows = {
        {head(exact), Kind::request, 0, ""},
        {head(exact + "y"), Kind::rejected, 400, "Malformed HTTP request"},
        {std::string(16'385, 'x'), Kind::rejected, 431, "Request headers too large"},
        {std::string(16'384, 'x'), Kind::incomplete, 0, ""},
        {head("POST   /mcp    HTTP/1.0"), Kind::request, 0, ""},
        {head("POST /mcp"), Kind::rejected, 400, "Malformed HTTP request"},
        {head("POST /mcp HTTP/1.1 extra"), Kind::rejected, 400, "Malformed HTTP request"},
        {head("POST /mcp HTTP/2"), Kind::rejected, 400, "Malformed HTTP request"},
        {head("POST /mcp HTTP/1.1\r\nHo st: a"), Kind::rejected, 400, "Malformed HTTP header"},
        {head("POST /mcp HTTP/1.1\r\n   "), Kind::rejected, 400, "Malformed HTTP header"},
        {head("POST /mcp HTTP/1.1\r\nnocolon"), Kind::rejected, 400, "Malformed HTTP header"},
        {head("POST /mcp HTTP/1.1\r\nA\nB: 2"), Kind::rejected, 400, "Malformed HTTP header"},
        {head("POST /mcp HTTP/1.1\r\nHost: a\r\nhost: b"), Kind::rejected, 400, "Duplicate HTTP header"},
        {head("POST /mcp HTTP/1.1\r\nTransfer-Encoding: identity"), Kind::rejected, 400,
         "Unsupported transfer encoding"},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: -1"), Kind::rejected, 400, "Invalid Content-Length"},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: 5x"), Kind::rejected, 400, "Invalid Content-Length"},
        {head("POST /mcp HTTP/1.1\r\nContent-Length:"), Kind::rejected, 400, "Invalid Content-Length"},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: +5") + "hello", Kind::request, 0, ""},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: 65536"), Kind::incomplete, 0, ""},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: 65537"), Kind::rejected, 413, "Request body too large"},
        {head("POST /mcp/sealed HTTP/1.1\r\nContent-Length: 65564"), Kind::incomplete, 0, ""},
        {head("POST /mcp/sealed HTTP/1.1\r\nContent-Length: 65565"), Kind::rejected, 413, "Request body too large"},
        {head("POST /mcp/sealed?x=1 HTTP/1.1\r\nContent-Length: 65564"), Kind::incomplete, 0, ""},
        {head("POST /mcp HTTP/1.1\r\nContent-Length: 2") + "abc", Kind::rejected, 400,
         "HTTP pipelining is not supported"},
        {head("GET / HTTP/1.1") + std::string(81'953 - 18, 'x'), Kind::rejected, 413, "Request body too large"},
        {head("POST /mcp HTTP/1.1\r\nX: \xff"), Kind::rejected, 400, "Malformed HTTP request"},
    };
    for (const Row& row : rows) {
        const auto result = Parser::parse(row.bytes);
        EXPECT_EQ(result.kind, row.kind) << row.bytes.substr(0, 60);
        EXPECT_EQ(result.statusCode, row.status) << row.bytes.substr(0, 60);
        EXPECT_EQ(result.message, row.message) << row.bytes.substr(0, 60);
    }
}

TEST(ConnectorHTTPParser, BuildsTheRequestRecord) {
    const auto result = Parser::parse(head("POST /mcp/sealed?a=b HTTP/1.1\r\nHost : 127.0.0.1:1 \r\nX-Empty:\r\n"
                                           "Content-Length: 3") + "abc");
    ASSERT_EQ(result.kind, Kind::request);
    EXPECT_EQ(result.request.method, "POST");
    EXPECT_EQ(result.request.path, "/mcp/sealed");
    EXPECT_EQ(result.request.header("host"), "127.0.0.1:1");
    EXPECT_EQ(result.request.header("x-empty"), "");
    EXPECT_EQ(result.request.body, "abc");
    EXPECT_EQ(Parser::parse(head("POST /mcp HTTP/1.1\r\nContent-Length: 0")).request.body, std::nullopt);
}

// ---- the listener over raw sockets ----------------------------------------

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = testing::freePort();
        listener = std::make_unique<LoopbackHTTPListener>(
            port,
            [this](const mcp::HTTPRequest& request) {
                handled.withLock([&](auto& n) { ++n; });
                return mcp::HTTPResponse::data("seen " + request.body.value_or(""),
                                               {{"Content-Type", "text/plain"}});
            },
            clock);
        listener->start();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::int64_t port = 0;
    Guarded<int> handled{0};
    std::unique_ptr<LoopbackHTTPListener> listener;
};

TEST_F(ListenerTest, OneRequestOneResponseThenClose) {
    const std::string response = testing::exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_EQ(response, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 7\r\nContent-Type: text/plain\r\n"
                        "\r\nseen hi");
}

TEST_F(ListenerTest, RefusalsCarryJSONErrorBodies) {
    const std::string tooLarge = testing::exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 65537\r\n\r\n");
    EXPECT_EQ(testing::statusOf(tooLarge), 413);
    EXPECT_EQ(testing::bodyOf(tooLarge), R"({"error":"Request body too large"})");
    EXPECT_NE(tooLarge.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(testing::statusOf(testing::exchange(port, std::string(16'385, 'h'))), 431);
    const std::string early = testing::exchange(port, "POST /mcp HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc");
    EXPECT_EQ(testing::statusOf(early), 400);
    EXPECT_EQ(testing::bodyOf(early), R"({"error":"Incomplete HTTP request"})");
    EXPECT_EQ(handled.snapshot(), 0);
}

TEST_F(ListenerTest, ARequestNotCompleteAtTheDeadlineGets408) {
    FileDescriptor socket = testing::connectTo(port);
    system::sendAll(socket, "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(std::chrono::seconds(5));
    const std::string response = testing::readToEnd(socket);
    EXPECT_EQ(testing::statusOf(response), 408);
    EXPECT_EQ(testing::bodyOf(response), R"({"error":"Request read timed out"})");
    EXPECT_EQ(handled.snapshot(), 0);
}

TEST_F(ListenerTest, ASecondListenerOnTheSamePortFails) {
    LoopbackHTTPListener second(port, [](const mcp::HTTPRequest&) { return mcp::HTTPResponse::accepted(); });
    EXPECT_THROW(second.start(), SystemError);
}

} // namespace
} // namespace vesk::connector
