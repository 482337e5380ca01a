#pragma once

#include "Base/Time/Clock.h"
#include "ContextConnector/MCP/MCPHTTP.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk::connector {

/// A small HTTP/1.1 server on 127.0.0.1 at one port, without address reuse:
/// each accepted connection carries exactly one request, parsed strictly
/// (ConnectorHTTPParser), handed whole to the handler, and one response,
/// after which the connection is closed. A request not complete within the
/// read deadline (5 s, on the injected clock) gets 408; a peer that ends
/// early gets 400; parser refusals get their status. Every error body is
/// {"error":"<message>"} with "Content-Type" "application/json"; every
/// response carries "Connection: close" and its "Content-Length".
///
/// Each connection runs on its own thread; the handler may be called for
/// several at once. `cancel()` stops accepting; connections already accepted
/// run to their end, and the destructor waits for them.
class LoopbackHTTPListener {
public:
    using Handler = std::function<mcp::HTTPResponse(const mcp::HTTPRequest&)>;

    static constexpr std::chrono::seconds kReadDeadline{5};
    /// The largest read of one connection: the buffer limit plus one byte.
    static constexpr std::size_t kReadBytes = 81'953;

    /// Throws ConnectorServerError(noAvailablePort) for a port outside
    /// 1-65535. Binds nothing yet.
    LoopbackHTTPListener(std::int64_t port, Handler handler,
                         std::shared_ptr<const Clock> clock = SystemClock::shared());
    ~LoopbackHTTPListener();
    LoopbackHTTPListener(const LoopbackHTTPListener&) = delete;
    LoopbackHTTPListener& operator=(const LoopbackHTTPListener&) = delete;

    /// Binds and listens; returns once connections are accepted. A port that
    /// another socket holds fails with the system's error (SystemError
    /// "bind", EADDRINUSE). Called once.
    void start();
    /// Stops accepting. Idempotent.
    void cancel();

    std::uint16_t port() const { return port_; }

    /// The reason phrase of a status ("Error" for unlisted ones).
    static std::string_view reason(int status);
    /// One whole response as it goes on the wire.
    static std::string wireResponse(int status, mcp::HTTPHeaders headers, const std::string& body);

private:
    struct Shared;
    std::uint16_t port_;
    std::shared_ptr<Shared> shared_;
};

} // namespace vesk::connector
