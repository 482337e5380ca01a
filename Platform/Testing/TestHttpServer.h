#pragma once

#include "Platform/Testing/TestCertificateAuthority.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::platform::testing {

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

/// One request as the test server received it.
struct TestHttpRequest {
    std::string method;
    /// The request target as sent: path and query ("/v1/x?y=1").
    std::string target;
    TestHeaders headers;
    /// The body, with a chunked transfer coding already removed.
    std::string body;

    /// The first field called `name` (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
    /// Every field called `name`, in order.
    std::vector<std::string> headerValues(std::string_view name) const;
};

/// The server's side of one exchange, handed to the test's handler. Every
/// write throws std::runtime_error once the client has gone; the server
/// ends the exchange quietly then. The connection is closed when the
/// handler returns.
class TestHttpExchange {
public:
    class Connection;
    TestHttpExchange(Connection& connection, const TestHttpRequest& request);

    const TestHttpRequest& request() const noexcept { return request_; }

    /// A whole answer: status line, `headers`, Content-Length,
    /// "Connection: close", then the body.
    void respond(int status, const TestHeaders& headers = {}, std::string_view body = {});
    /// Only the status line and `headers` exactly as given, then the blank
    /// line: the test frames the body itself (Content-Length, chunks, or
    /// nothing and a close).
    void sendHead(int status, const TestHeaders& headers);
    /// One chunk of a chunked body ("Transfer-Encoding: chunked" in the head).
    void sendChunk(std::string_view data);
    /// The last chunk of a chunked body.
    void finishChunks();
    /// Bytes as they are.
    void sendRaw(std::string_view bytes);
    /// Blocks until the client closes the connection (after its time-out, or
    /// when it gave up) or the server stops. Slow answers are made of this:
    /// the test never sleeps, the client's own clock decides.
    void waitForClientToLeave();

private:
    Connection& connection_;
    const TestHttpRequest& request_;
};

/// A small HTTP/1.1 server on a loopback address for the tests of clients of
/// outside services: it answers with whatever the test's handler writes
/// (real status codes, chunked bodies, slow or truncated answers), over
/// plain TCP or over TLS with a certificate from a fresh test certificate
/// authority. Each connection carries one exchange and is served on its own
/// thread. Everything stops, and every thread is joined, in the destructor.
///
/// A stream of server-sent events, one event at a time:
///
///     server.setHandler([&](TestHttpExchange& exchange) {
///         exchange.sendHead(200, {{"Content-Type", "text/event-stream"},
///                                 {"Transfer-Encoding", "chunked"}});
///         exchange.sendChunk("data: {\"delta\":\"Hel\"}\n\n");
///         exchange.sendChunk("data: {\"delta\":\"lo\"}\n\n");
///         exchange.finishChunks();
///     });
///
/// The client trusts a TLS server through certificateAuthorityPem() and
/// reaches a named host through connectTo("api.example.test").
class TestHttpServer {
public:
    using Handler = std::function<void(TestHttpExchange&)>;

    struct Options {
        /// Serve TLS. The certificate names "localhost", "127.0.0.1", "::1"
        /// and every name of `hostNames`.
        bool tls = false;
        /// Further names for the certificate: the hosts a client reaches
        /// through a connect-to mapping.
        std::vector<std::string> hostNames;
        /// The loopback address to listen on: "127.0.0.1" or "::1".
        std::string address = "127.0.0.1";

        /// TLS with a certificate for the loopback names and `hostNames`.
        static Options https(std::vector<std::string> hostNames = {}) {
            Options options;
            options.tls = true;
            options.hostNames = std::move(hostNames);
            return options;
        }
    };

    TestHttpServer();
    explicit TestHttpServer(Options options);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    /// The handler of every following request; until one is set, every
    /// request gets 404 with an empty body.
    void setHandler(Handler handler);

    std::uint16_t port() const noexcept { return port_; }
    /// "http://127.0.0.1:PORT", "https://[::1]:PORT", ...
    std::string origin() const;
    /// origin() followed by `pathAndQuery` (which starts with "/").
    std::string url(std::string_view pathAndQuery) const;
    /// A libcurl connect-to mapping that sends `host`:`hostPort` here.
    std::string connectTo(std::string_view host, std::uint16_t hostPort = 443) const;
    /// The PEM certificate that clients must trust; empty without TLS.
    const std::string& certificateAuthorityPem() const noexcept { return authorityPem_; }

    /// Every request received so far, oldest first.
    std::vector<TestHttpRequest> requests() const;
    /// Blocks until `count` exchanges have ended (their handlers returned).
    /// For clients that send in the background.
    void waitForExchanges(std::size_t count) const;
    /// The number of connections accepted, including those that never sent
    /// a whole request (a refused TLS handshake, for one).
    std::size_t connectionCount() const;

private:
    struct Shared;
    void acceptLoop();
    /// Serves one accepted connection and closes it; owns `fd` from the call.
    void serve(int fd);

    Options options_;
    std::string authorityPem_;
    std::uint16_t port_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread acceptor_;
};

} // namespace vesk::platform::testing
