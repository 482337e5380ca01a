#include "ContextConnector/HTTP/LoopbackHTTPListener.h"

#include "Base/Concurrency/Cancellation.h"
#include "Base/Json/Coding.h"
#include "Base/System/System.h"
#include "ContextConnector/HTTP/ConnectorHTTPParser.h"
#include "ContextConnector/HTTP/ConnectorServerError.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vesk::connector {

namespace {

std::string_view describe(ConnectorServerErrorCase errorCase) {
    switch (errorCase) {
    case ConnectorServerErrorCase::noAvailablePort: return "No loopback port in 4820\u20134830 was available.";
    case ConnectorServerErrorCase::connectorDisabled: return "The Context Connector runtime gate is disabled.";
    case ConnectorServerErrorCase::startupCancelled:
        return "Context Connector startup was cancelled by a lifecycle change.";
    case ConnectorServerErrorCase::listenerStartTimedOut: return "The loopback listener did not become ready in time.";
    }
    return "The Context Connector failed.";
}

std::string jsonErrorBody(const std::string& message) {
    try {
        return json::write(json::Value{{"error", message}}, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return {};
    }
}

/// One accepted connection: whoever sets `completed` first (the reader, the
/// deadline) decides its outcome and is the only one to send.
struct Connection {
    FileDescriptor socket;
    std::mutex mutex;
    bool completed = false;
    CancellationSource deadline;

    bool decide() {
        std::lock_guard guard(mutex);
        if (completed) return false;
        completed = true;
        return true;
    }
};

void send(Connection& connection, int status, mcp::HTTPHeaders headers, const std::string& body) {
    try {
        system::sendAll(connection.socket, LoopbackHTTPListener::wireResponse(status, std::move(headers), body));
    } catch (const SystemError&) {
        // The peer has gone; the connection is closed either way.
    }
    ::shutdown(connection.socket.get(), SHUT_WR);
}

void sendError(Connection& connection, int status, const std::string& message) {
    send(connection, status, {{"Content-Type", "application/json"}}, jsonErrorBody(message));
}

/// After the response, reads what the peer still sends (up to its end or a
/// short grace) so that closing does not reset the connection and discard
/// the response before the peer has read it.
void drainBeforeClose(Connection& connection) {
    std::array<std::byte, 4096> scratch{};
    for (int rounds = 0; rounds < 64; ++rounds) {
        pollfd fd{connection.socket.get(), POLLIN, 0};
        if (system::poll(std::span(&fd, 1), 200) <= 0) return;
        try {
            if (system::receive(connection.socket, scratch) == 0) return;
        } catch (const SystemError&) {
            return;
        }
    }
}

} // namespace

ConnectorServerError::ConnectorServerError(Case errorCase) : CaseError(errorCase, std::string(describe(errorCase))) {}

struct LoopbackHTTPListener::Shared {
    Handler handler;
    std::shared_ptr<const Clock> clock;
    FileDescriptor socket;
    FileDescriptor wake;
    std::thread acceptThread;
    std::mutex mutex;
    std::condition_variable idle;
    int active = 0;
    bool cancelled = false;

    void acceptLoop(const std::shared_ptr<Shared>& self);
    void serve(FileDescriptor socket);
};

void LoopbackHTTPListener::Shared::acceptLoop(const std::shared_ptr<Shared>& self) {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{socket.get(), POLLIN, 0}, pollfd{wake.get(), POLLIN, 0}};
        try {
            if (system::poll(fds, -1) <= 0) continue;
        } catch (const SystemError&) {
            return;
        }
        if (fds[1].revents != 0) return;
        FileDescriptor connection;
        try {
            connection = system::accept(socket);
        } catch (const SystemError&) {
            continue;
        }
        if (!connection) continue;
        {
            std::lock_guard guard(mutex);
            ++active;
        }
        std::thread([self, fd = std::make_shared<FileDescriptor>(std::move(connection))]() mutable {
            self->serve(std::move(*fd));
            std::lock_guard guard(self->mutex);
            --self->active;
            self->idle.notify_all();
        }).detach();
    }
}

void LoopbackHTTPListener::Shared::serve(FileDescriptor socket) {
    auto connection = std::make_shared<Connection>();
    connection->socket = std::move(socket);

    std::thread deadline([this, connection] {
        try {
            clock->sleep(kReadDeadline, connection->deadline.token());
        } catch (const CancellationError&) {
            return;
        }
        if (!connection->decide()) return;
        sendError(*connection, 408, "Request read timed out");
        ::shutdown(connection->socket.get(), SHUT_RD);
    });

    std::string storage;
    std::string buffer(kReadBytes, '\0');
    for (;;) {
        std::size_t count = 0;
        bool ended = false;
        try {
            count = system::receive(connection->socket, std::as_writable_bytes(std::span(buffer)));
            ended = count == 0;
        } catch (const SystemError&) {
            ended = true;
        }
        {
            std::lock_guard guard(connection->mutex);
            if (connection->completed) break;
            storage.append(buffer.data(), count);
        }
        ConnectorHTTPParser::ParseResult parsed = ConnectorHTTPParser::parse(storage);
        using Kind = ConnectorHTTPParser::ParseResult::Kind;
        if (parsed.kind == Kind::rejected) {
            if (connection->decide()) sendError(*connection, parsed.statusCode, parsed.message);
            break;
        }
        if (parsed.kind == Kind::incomplete) {
            if (!ended) continue;
            if (connection->decide()) sendError(*connection, 400, "Incomplete HTTP request");
            break;
        }
        if (!connection->decide()) break;
        connection->deadline.cancel();
        const mcp::HTTPResponse response = handler(parsed.request);
        send(*connection, response.status(), response.headerMap(), response.bodyBytes().value_or(""));
        break;
    }
    connection->deadline.cancel();
    deadline.join();
    drainBeforeClose(*connection);
}

LoopbackHTTPListener::LoopbackHTTPListener(std::int64_t port, Handler handler, std::shared_ptr<const Clock> clock)
    : shared_(std::make_shared<Shared>()) {
    if (port < 1 || port > 65'535) throw ConnectorServerError(ConnectorServerErrorCase::noAvailablePort);
    port_ = static_cast<std::uint16_t>(port);
    shared_->handler = std::move(handler);
    shared_->clock = std::move(clock);
}

LoopbackHTTPListener::~LoopbackHTTPListener() {
    cancel();
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] { return shared_->active == 0; });
}

void LoopbackHTTPListener::start() {
    FileDescriptor socket = system::tcpSocket();
    system::listenOnLoopback(socket, port_, 64);
    shared_->socket = std::move(socket);
    shared_->wake = system::createEventFd(0, EFD_CLOEXEC);
    shared_->acceptThread = std::thread([shared = shared_] { shared->acceptLoop(shared); });
}

void LoopbackHTTPListener::cancel() {
    {
        std::lock_guard guard(shared_->mutex);
        if (shared_->cancelled) return;
        shared_->cancelled = true;
    }
    if (shared_->wake) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared_->wake.get(), &one, sizeof one);
    }
    if (shared_->acceptThread.joinable()) shared_->acceptThread.join();
    shared_->socket.reset();
}

std::string_view LoopbackHTTPListener::reason(int status) {
    static const std::map<int, std::string_view> phrases = {
        {200, "OK"},
        {202, "Accepted"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {408, "Request Timeout"},
        {413, "Payload Too Large"},
        {421, "Misdirected Request"},
        {431, "Request Header Fields Too Large"},
    };
    const auto found = phrases.find(status);
    return found == phrases.end() ? "Error" : found->second;
}

std::string LoopbackHTTPListener::wireResponse(int status, mcp::HTTPHeaders headers, const std::string& body) {
    // Sorted case-sensitively by name, as sent.
    std::map<std::string, std::string> sorted;
    for (auto& [name, value] : headers) sorted[name] = value;
    sorted.erase("Content-Length");
    sorted.erase("Connection");
    sorted["Content-Length"] = std::to_string(body.size());
    sorted["Connection"] = "close";
    std::string wire = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
    for (const auto& [name, value] : sorted) wire += name + ": " + value + "\r\n";
    wire += "\r\n";
    wire += body;
    return wire;
}

} // namespace vesk::connector
