#include "Platform/Http/CurlHttpClient.h"
#include "Platform/Http/URL.h"
#include "Platform/Testing/TestHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace vesk::platform {
namespace {

using testing::TestHttpExchange;
using testing::TestHttpServer;
using ::testing::ElementsAre;

/// A client that ignores proxies of the environment: tests talk to loopback.
CurlHttpClient loopbackClient(CurlHttpClient::Configuration configuration = {}) {
    configuration.useEnvironmentProxy = false;
    return CurlHttpClient(std::move(configuration));
}

/// A client that trusts `authorityPem` alone and maps hosts as given.
CurlHttpClient trustingClient(const std::string& authorityPem, std::vector<std::string> connectTo = {}) {
    CurlHttpClient::Configuration configuration;
    configuration.trustedCertificatesPem = authorityPem;
    configuration.connectTo = std::move(connectTo);
    return loopbackClient(std::move(configuration));
}

HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

template <class F>
HttpError::Case failureCase(F&& f) {
    try {
        f();
    } catch (const HttpError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no HttpError";
    return HttpError::Case::transportFailed;
}

/// Waits for a signal from the other side of the test, with a bound that
/// only matters when the code under test is broken (the test then fails on
/// its assertions instead of hanging).
void awaitSignal(std::shared_future<void> signal) {
    (void)signal.wait_for(std::chrono::seconds(30));
}

TEST(HttpClient, ReadsAWholeAnswerAndReportsTheRequestAsSent) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        exchange.respond(201, {{"X-Answer", "yes"}}, "hello");
    });
    auto client = loopbackClient();
    HttpRequest request = get(server.url("/a/b?c=d"));
    request.method = "POST";
    request.body = R"({"k":1})";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};

    HttpResponse response = client.data(request);

    EXPECT_EQ(response.head.status, 201);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.head.header("x-answer"), "yes");
    EXPECT_EQ(response.head.contentLength, 5u);
    EXPECT_EQ(response.head.effectiveURL, server.url("/a/b?c=d"));
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/a/b?c=d");
    EXPECT_EQ(received[0].body, R"({"k":1})");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer t");
    EXPECT_FALSE(received[0].header("Expect"));
    EXPECT_FALSE(received[0].header("Cookie"));
    EXPECT_FALSE(received[0].header("User-Agent"));
}

TEST(HttpClient, SendsMethodsAndBodiesAsGiven) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) { exchange.respond(200); });
    auto client = loopbackClient();

    HttpRequest deleteWithoutBody = get(server.url("/d"));
    deleteWithoutBody.method = "DELETE";
    HttpRequest deleteWithBody = deleteWithoutBody;
    deleteWithBody.body = "[1]";
    HttpRequest emptyPost = get(server.url("/p"));
    emptyPost.method = "POST";
    client.data(deleteWithoutBody);
    client.data(deleteWithBody);
    client.data(emptyPost);

    auto received = server.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].method, "DELETE");
    EXPECT_FALSE(received[0].header("Content-Length"));
    EXPECT_EQ(received[0].body, "");
    EXPECT_EQ(received[1].method, "DELETE");
    EXPECT_EQ(received[1].body, "[1]");
    // A body the caller did not label gets no made-up form type.
    EXPECT_FALSE(received[1].header("Content-Type"));
    EXPECT_EQ(received[2].method, "POST");
    EXPECT_EQ(received[2].header("Content-Length"), "0");
}

TEST(HttpClient, ARedirectReachesTheCallerAsItsStatus) {
    TestHttpServer server;
    server.setHandler([&](TestHttpExchange& exchange) {
        exchange.respond(302, {{"Location", server.url("/elsewhere")}, {"Set-Cookie", "s=1; Path=/"}}, "moved");
    });
    auto client = loopbackClient();

    HttpResponse first = client.data(get(server.url("/start")));
    HttpResponse second = client.data(get(server.url("/start")));

    EXPECT_EQ(first.head.status, 302);
    EXPECT_EQ(first.body, "moved");
    EXPECT_EQ(first.head.effectiveURL, server.url("/start"));
    auto received = server.requests();
    ASSERT_EQ(received.size(), 2u); // never "/elsewhere"
    EXPECT_EQ(received[1].target, "/start");
    EXPECT_FALSE(received[1].header("Cookie")); // no cookie kept from the first answer
    EXPECT_EQ(second.head.status, 302);
}

TEST(HttpClient, SkipsInterimHeadsAndReassemblesChunkedBodies) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        exchange.sendRaw("HTTP/1.1 100 Continue\r\n\r\n");
        exchange.sendHead(200, {{"Transfer-Encoding", "chunked"}, {"Content-Length", "3"}});
        exchange.sendChunk("abc");
        exchange.sendChunk("defg");
        exchange.finishChunks();
    });
    auto client = loopbackClient();
    int heads = 0;
    std::string body;

    HttpResponseHead head = client.send(
        get(server.url("/")), [&](const HttpResponseHead& h) {
            ++heads;
            EXPECT_EQ(h.status, 200);
        },
        [&](std::string_view chunk) { body.append(chunk); });

    EXPECT_EQ(heads, 1);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(body, "abcdefg");
    // A length beside a transfer coding announces nothing.
    EXPECT_FALSE(head.contentLength);
}

TEST(HttpClient, DeliversLinesWhileTheAnswerIsStillArriving) {
    TestHttpServer server;
    std::promise<void> firstLineSeen;
    std::shared_future<void> seen = firstLineSeen.get_future().share();
    server.setHandler([&](TestHttpExchange& exchange) {
        exchange.sendHead(200, {{"Transfer-Encoding", "chunked"}});
        exchange.sendChunk("data: one\r");
        awaitSignal(seen); // the rest only once the client has the first line
        exchange.sendChunk("\n\r\ndata: two\nlast");
        exchange.finishChunks();
    });
    auto client = loopbackClient();
    std::vector<std::string> lines;

    client.lines(get(server.url("/stream")), {}, [&](std::string_view line) {
        lines.emplace_back(line);
        if (lines.size() == 1) firstLineSeen.set_value();
    });

    // The CR LF split across two pieces ends one line, not two.
    EXPECT_THAT(lines, ElementsAre("data: one", "", "data: two", "last"));
}

TEST(HttpClient, LineSplitterHandlesEveryLineEnd) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a\r\nb\rc"}, {"a", "b", "c"}},
        {{"a\r", "\n", "b"}, {"a", "b"}},
        {{"\n\n"}, {"", ""}},
        {{"a\r", "\r"}, {"a", ""}},
        {{""}, {}},
    };
    for (const auto& c : cases) {
        LineSplitter splitter;
        std::vector<std::string> lines;
        auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        for (const auto& piece : c.pieces) splitter.feed(piece, collect);
        splitter.finish(collect);
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.pieces);
    }

    LineSplitter bounded(3);
    auto ignore = [](std::string_view) {};
    EXPECT_NO_THROW(bounded.feed("abc\n", ignore));
    EXPECT_THROW(bounded.feed("abcd", ignore), HttpError);
}

TEST(HttpClient, ATruncatedAnswerIsALostConnection) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        if (exchange.request().target == "/length") {
            exchange.sendHead(200, {{"Content-Length", "100"}});
            exchange.sendRaw("only ten b");
        } else if (exchange.request().target == "/chunked") {
            exchange.sendHead(200, {{"Transfer-Encoding", "chunked"}});
            exchange.sendChunk("part");
        }
        // "/nothing": the connection closes without an answer.
    });
    auto client = loopbackClient();

    for (const char* path : {"/length", "/chunked", "/nothing"}) {
        EXPECT_EQ(failureCase([&] { client.data(get(server.url(path))); }), HttpError::Case::connectionLost) << path;
    }
}

TEST(HttpClient, AnIdleTimeOutEndsASilentAnswer) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        exchange.sendHead(200, {{"Transfer-Encoding", "chunked"}});
        exchange.sendChunk("first");
        exchange.waitForClientToLeave();
    });
    auto client = loopbackClient();
    HttpRequest request = get(server.url("/slow"));
    request.idleTimeout = std::chrono::milliseconds(100);
    std::string body;

    EXPECT_EQ(failureCase([&] { client.send(request, {}, [&](std::string_view c) { body.append(c); }); }),
              HttpError::Case::timedOut);
    EXPECT_EQ(body, "first");
}

TEST(HttpClient, ATotalTimeOutEndsALongExchange) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) { exchange.waitForClientToLeave(); });
    auto client = loopbackClient();
    HttpRequest request = get(server.url("/slow"));
    request.totalTimeout = std::chrono::milliseconds(100);

    EXPECT_EQ(failureCase([&] { client.data(request); }), HttpError::Case::timedOut);
}

TEST(HttpClient, CancellationFromAnotherThreadAbortsAWaitingExchange) {
    TestHttpServer server;
    std::promise<void> arrived;
    server.setHandler([&](TestHttpExchange& exchange) {
        arrived.set_value();
        exchange.waitForClientToLeave();
    });
    auto client = loopbackClient();
    CancellationSource source;
    auto outcome = std::async(std::launch::async, [&] {
        try {
            client.data(get(server.url("/wait")), HttpClient::kDefaultMaxBodyBytes, source.token());
        } catch (const CancellationError&) {
            return std::string("cancelled");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("finished");
    });
    arrived.get_future().wait();
    source.cancel();

    EXPECT_EQ(outcome.get(), "cancelled");
}

TEST(HttpClient, AnErrorThrownByAHandlerPassesThroughUnchanged) {
    struct Refused : std::runtime_error {
        Refused() : std::runtime_error("refused by the caller") {}
    };
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) { exchange.respond(500, {}, "nope"); });
    auto client = loopbackClient();

    EXPECT_THROW(client.send(get(server.url("/")), [](const HttpResponseHead&) { throw Refused(); }, {}), Refused);
    EXPECT_THROW(client.send(get(server.url("/")), {}, [](std::string_view) { throw Refused(); }), Refused);

    CancellationSource source;
    EXPECT_THROW(client.send(
                     get(server.url("/")), [&](const HttpResponseHead&) { source.cancel(); }, {}, source.token()),
                 CancellationError);
}

TEST(HttpClient, BodiesAreBounded) {
    TestHttpServer server;
    server.setHandler([](TestHttpExchange& exchange) {
        if (exchange.request().target == "/announced") {
            exchange.respond(200, {}, "0123456789A");
        } else if (exchange.request().target == "/exact") {
            exchange.respond(200, {}, "0123456789");
        } else {
            exchange.sendHead(200, {{"Transfer-Encoding", "chunked"}});
            exchange.sendChunk("012345");
            exchange.sendChunk("6789A");
            exchange.finishChunks();
        }
    });
    auto client = loopbackClient();

    EXPECT_EQ(client.data(get(server.url("/exact")), 10).body, "0123456789");
    EXPECT_EQ(failureCase([&] { client.data(get(server.url("/announced")), 10); }), HttpError::Case::bodyTooLarge);
    EXPECT_EQ(failureCase([&] { client.data(get(server.url("/unannounced")), 10); }), HttpError::Case::bodyTooLarge);
}

TEST(HttpClient, RefusesBadRequestsBeforeConnecting) {
    TestHttpServer server;
    auto client = loopbackClient();
    HttpRequest injected = get(server.url("/"));
    injected.headers = {{"X-Note", "a\r\nX-Evil: 1"}};
    HttpRequest badName = get(server.url("/"));
    badName.headers = {{"Bad:Name", "v"}};
    HttpRequest badMethod = get(server.url("/"));
    badMethod.method = "GET /other HTTP/1.1\r\n";

    for (const auto& request : {get("ftp://127.0.0.1/x"), get("not a url"), get("/relative"), injected, badName,
                                badMethod}) {
        EXPECT_EQ(failureCase([&] { client.data(request); }), HttpError::Case::invalidRequest) << request.url;
    }
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(HttpClient, AClosedPortCannotBeReached) {
    // A port that was free a moment ago and has no listener now.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    auto client = loopbackClient();

    EXPECT_EQ(failureCase([&] { client.data(get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/")); }),
              HttpError::Case::cannotConnect);
}

TEST(HttpClient, SpeaksTlsToAHostItTrustsThroughAConnectToMapping) {
    TestHttpServer server(TestHttpServer::Options::https({"relay.vesk.test"}));
    server.setHandler([](TestHttpExchange& exchange) { exchange.respond(200, {}, "secure"); });
    auto trusting = trustingClient(server.certificateAuthorityPem(), {server.connectTo("relay.vesk.test")});

    HttpResponse response = trusting.data(get("https://relay.vesk.test/v1/x"));

    EXPECT_EQ(response.head.status, 200);
    EXPECT_EQ(response.body, "secure");
    EXPECT_EQ(response.head.effectiveURL, "https://relay.vesk.test/v1/x");
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header("Host"), "relay.vesk.test");
    EXPECT_EQ(trusting.data(get(server.url("/direct"))).body, "secure");
}

TEST(HttpClient, RefusesAServerItDoesNotTrust) {
    TestHttpServer server(TestHttpServer::Options::https());
    server.setHandler([](TestHttpExchange& exchange) { exchange.respond(200, {}, "secure"); });
    testing::TestCertificateAuthority otherAuthority;
    auto distrusting = trustingClient(otherAuthority.certificatePem());
    TestHttpServer wrongName(TestHttpServer::Options::https());
    auto trustingWrongName =
        trustingClient(wrongName.certificateAuthorityPem(), {wrongName.connectTo("other.vesk.test")});

    EXPECT_EQ(failureCase([&] { distrusting.data(get(server.url("/"))); }), HttpError::Case::secureConnectionFailed);
    EXPECT_EQ(failureCase([&] { trustingWrongName.data(get("https://other.vesk.test/")); }),
              HttpError::Case::secureConnectionFailed);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, ReachesAnIPv6Loopback) {
    TestHttpServer::Options options;
    options.address = "::1";
    TestHttpServer server(options);
    server.setHandler([](TestHttpExchange& exchange) { exchange.respond(200, {}, "six"); });
    auto client = loopbackClient();

    EXPECT_EQ(client.data(get(server.url("/"))).body, "six");
}

TEST(URL, ReadsThePartsCallersCheck) {
    auto url = URL::parse("HTTPS://Relay.Example:8443/base/path");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/base/path");
    EXPECT_FALSE(url->hasUser() || url->hasPassword() || url->hasQuery() || url->hasFragment());

    auto v6 = URL::parse("http://[::1]:9000/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");

    auto bare = URL::parse("https://relay.example");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path(), "/");
    EXPECT_FALSE(bare->port());
}

TEST(URL, TellsWhichOptionalPartsAreWritten) {
    struct Case {
        const char* text;
        bool user, password, query, fragment;
    };
    const Case cases[] = {
        {"https://u@h/", true, false, false, false},
        {"https://u:p@h/", true, true, false, false},
        {"https://@h/", true, false, false, false},
        {"https://h/?", false, false, true, false},
        {"https://h/?a=b", false, false, true, false},
        {"https://h/#", false, false, false, true},
        {"https://h/p#f?x", false, false, false, true},
        {"https://h:443/", false, false, false, false},
    };
    for (const auto& c : cases) {
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->hasUser(), c.user) << c.text;
        EXPECT_EQ(url->hasPassword(), c.password) << c.text;
        EXPECT_EQ(url->hasQuery(), c.query) << c.text;
        EXPECT_EQ(url->hasFragment(), c.fragment) << c.text;
    }
}

TEST(URL, RefusesWhatIsNotAnAbsoluteURL) {
    for (const char* text : {"", "relay.example", "/v1/x", "https://", "https:///path", "https://h /", "https://h/\n",
                             "https://h:99999/"}) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
    EXPECT_FALSE(URL::parse(std::string_view("https://h/\0x", 12)));
}

TEST(URL, AppendsPathComponents) {
    struct Case {
        const char* base;
        const char* component;
        const char* expected;
    };
    const Case cases[] = {
        {"https://relay.example", "v1/enroll", "https://relay.example/v1/enroll"},
        {"https://relay.example/", "v1/enroll", "https://relay.example/v1/enroll"},
        {"https://relay.example/base", "u/openai", "https://relay.example/base/u/openai"},
        {"https://relay.example/base/", "u/openai", "https://relay.example/base/u/openai"},
        {"http://[::1]:8080/", "v1/x", "http://[::1]:8080/v1/x"},
    };
    for (const auto& c : cases) {
        auto url = URL::parse(c.base);
        ASSERT_TRUE(url) << c.base;
        EXPECT_EQ(url->appendingPathComponent(c.component).string(), c.expected) << c.base;
    }
}

TEST(URL, ComponentThatMakesNoURLIsRefusedWithItsCode) {
    const auto url = URL::parse("https://relay.example/");
    ASSERT_TRUE(url);
    try {
        (void)url->appendingPathComponent("v1/a b");
        ADD_FAILURE() << "appended";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), "invalid_url");
        EXPECT_STREQ(e.what(), "The path component cannot be appended to the URL.");
    }
}

// The machine codes callers log and map to their own failures.
TEST(HttpError, CasesKeepTheirCodes) {
    const std::pair<HttpError::Case, std::string_view> codes[] = {
        {HttpError::Case::invalidRequest, "invalid_request"},
        {HttpError::Case::cannotConnect, "cannot_connect"},
        {HttpError::Case::timedOut, "timed_out"},
        {HttpError::Case::secureConnectionFailed, "secure_connection_failed"},
        {HttpError::Case::connectionLost, "connection_lost"},
        {HttpError::Case::bodyTooLarge, "body_too_large"},
        {HttpError::Case::transportFailed, "transport_failed"},
    };
    for (const auto& [errorCase, code] : codes) {
        const HttpError error(errorCase, "m", 7);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.errorCase(), errorCase);
        EXPECT_EQ(error.curlCode(), 7);
    }
}

} // namespace
} // namespace vesk::platform
