#include "Platform/Testing/TestHttpServer.h"

#include "Base/System/FileDescriptor.h"
#include "Base/System/System.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <stdexcept>

namespace vesk::platform::testing {

namespace {

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lowered(x) == lowered(y); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void ignoreBrokenPipes() {
    // A client that gave up leaves the server writing into a closed socket;
    // OpenSSL writes with write(2), which would raise SIGPIPE.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

struct SslCtxDeleter {
    void operator()(SSL_CTX* ctx) const noexcept { SSL_CTX_free(ctx); }
};

SSL_CTX* makeServerContext(const TestCertificateAuthority::Identity& identity) {
    std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw std::runtime_error("test server: SSL_CTX_new failed");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    BIO* certBio = BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(identity.privateKeyPem.data(), static_cast<int>(identity.privateKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(ctx.get(), cert) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx.get(), key) == 1 && SSL_CTX_check_private_key(ctx.get()) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("test server: the certificate could not be loaded");
    return ctx.release();
}

} // namespace

std::optional<std::string> TestHttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<std::string> TestHttpRequest::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) values.push_back(value);
    }
    return values;
}

/// One accepted connection, plain or TLS, with a read buffer.
class TestHttpExchange::Connection {
public:
    Connection(int fd, SSL* ssl, int stopFd) : fd_(fd), ssl_(ssl), stopFd_(stopFd) {}

    /// Reads what is there (blocking for at least one byte); false at the end
    /// of the stream, on an error, or when the server stops.
    bool fill() {
        if (!waitReadable()) return false;
        char chunk[16 * 1024];
        std::size_t got = 0;
        if (ssl_ != nullptr) {
            if (SSL_read_ex(ssl_, chunk, sizeof chunk, &got) != 1) return false;
        } else {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            got = static_cast<std::size_t>(n);
        }
        buffer_.append(chunk, got);
        return true;
    }

    /// Bytes up to and including `delimiter`, bounded by `limit`.
    std::optional<std::string> readUntil(std::string_view delimiter, std::size_t limit) {
        for (;;) {
            if (auto at = buffer_.find(delimiter); at != std::string::npos) {
                std::string out = buffer_.substr(0, at + delimiter.size());
                buffer_.erase(0, at + delimiter.size());
                return out;
            }
            if (buffer_.size() > limit || !fill()) return std::nullopt;
        }
    }

    std::optional<std::string> readExactly(std::size_t count) {
        while (buffer_.size() < count) {
            if (!fill()) return std::nullopt;
        }
        std::string out = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return out;
    }

    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t written = 0;
            if (ssl_ != nullptr) {
                if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) {
                    throw std::runtime_error("test server: the client has gone");
                }
            } else {
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) throw std::runtime_error("test server: the client has gone");
                written = static_cast<std::size_t>(n);
            }
            bytes.remove_prefix(written);
        }
    }

    /// True when the connection has something to read (or has ended); false
    /// when the server stops first.
    bool waitReadable() {
        if (!buffer_.empty() || (ssl_ != nullptr && SSL_pending(ssl_) > 0)) return true;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (fds[1].revents & POLLIN) != 0) return false;
            return true;
        }
    }

    void waitForClose() {
        for (;;) {
            buffer_.clear();
            if (!fill()) return;
        }
    }

private:
    int fd_;
    SSL* ssl_;
    int stopFd_;
    std::string buffer_;
};

TestHttpExchange::TestHttpExchange(Connection& connection, const TestHttpRequest& request)
    : connection_(connection), request_(request) {}

void TestHttpExchange::respond(int status, const TestHeaders& headers, std::string_view body) {
    TestHeaders all = headers;
    all.emplace_back("Content-Length", std::to_string(body.size()));
    all.emplace_back("Connection", "close");
    sendHead(status, all);
    sendRaw(body);
}

void TestHttpExchange::sendHead(int status, const TestHeaders& headers) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    connection_.writeAll(head);
}

void TestHttpExchange::sendChunk(std::string_view data) {
    if (data.empty()) return; // an empty chunk would end the body
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    connection_.writeAll(size);
    connection_.writeAll(data);
    connection_.writeAll("\r\n");
}

void TestHttpExchange::finishChunks() { connection_.writeAll("0\r\n\r\n"); }

void TestHttpExchange::sendRaw(std::string_view bytes) { connection_.writeAll(bytes); }

void TestHttpExchange::waitForClientToLeave() { connection_.waitForClose(); }

struct TestHttpServer::Shared {
    FileDescriptor listenFd;
    FileDescriptor stopFd;
    SSL_CTX* ssl = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    Handler handler;
    std::vector<TestHttpRequest> requests;
    std::size_t finished = 0;
    std::size_t connections = 0;
    std::set<int> liveFds;
    std::vector<std::thread> workers;
    bool stopping = false;

    ~Shared() { SSL_CTX_free(ssl); }
};

TestHttpServer::TestHttpServer() : TestHttpServer(Options{}) {}

TestHttpServer::TestHttpServer(Options options) : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    ignoreBrokenPipes();
    if (options_.tls) {
        TestCertificateAuthority authority;
        std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
        names.insert(names.end(), options_.hostNames.begin(), options_.hostNames.end());
        shared_->ssl = makeServerContext(authority.issue(names));
        authorityPem_ = authority.certificatePem();
    }

    const bool v6 = options_.address.find(':') != std::string::npos;
    shared_->stopFd = system::createEventFd(0, EFD_CLOEXEC);
    shared_->listenFd.reset(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!shared_->listenFd) throw std::runtime_error("test server: no socket");
    sockaddr_storage storage{};
    auto* address4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* address6 = reinterpret_cast<sockaddr_in6*>(&storage);
    storage.ss_family = v6 ? AF_INET6 : AF_INET;
    void* addressPart = v6 ? static_cast<void*>(&address6->sin6_addr) : static_cast<void*>(&address4->sin_addr);
    if (inet_pton(storage.ss_family, options_.address.c_str(), addressPart) != 1) {
        throw std::runtime_error("test server: bad address " + options_.address);
    }
    socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const int bound = ::bind(shared_->listenFd.get(), reinterpret_cast<sockaddr*>(&storage), length);
    ::getsockname(shared_->listenFd.get(), reinterpret_cast<sockaddr*>(&storage), &length);
    port_ = ntohs(v6 ? address6->sin6_port : address4->sin_port);
    if (bound != 0 || ::listen(shared_->listenFd.get(), 64) != 0) {
        throw std::runtime_error("test server: cannot listen on " + options_.address + ": " + std::strerror(errno));
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        for (int fd : shared_->liveFds) ::shutdown(fd, SHUT_RDWR);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(shared_->stopFd.get(), &one, sizeof one);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(shared_->mutex);
        workers.swap(shared_->workers);
    }
    for (auto& worker : workers) worker.join();
}

void TestHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

std::string TestHttpServer::origin() const {
    const bool v6 = options_.address.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + options_.address + "]" : options_.address;
    return std::string(options_.tls ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

std::string TestHttpServer::url(std::string_view pathAndQuery) const { return origin() + std::string(pathAndQuery); }

std::string TestHttpServer::connectTo(std::string_view host, std::uint16_t hostPort) const {
    const bool v6 = options_.address.find(':') != std::string::npos;
    const std::string target = v6 ? "[" + options_.address + "]" : options_.address;
    return std::string(host) + ":" + std::to_string(hostPort) + ":" + target + ":" + std::to_string(port_);
}

std::vector<TestHttpRequest> TestHttpServer::requests() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->requests;
}

void TestHttpServer::waitForExchanges(std::size_t count) const {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->finished >= count || shared_->stopping; });
}

std::size_t TestHttpServer::connectionCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->connections;
}

void TestHttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{shared_->listenFd.get(), POLLIN, 0}, {shared_->stopFd.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
        FileDescriptor accepted(::accept4(shared_->listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted) continue;
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return;
        const int fd = accepted.release(); // serve() owns it from here
        ++shared_->connections;
        shared_->liveFds.insert(fd);
        shared_->workers.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHttpServer::serve(int acceptedFd) {
    FileDescriptor socket(acceptedFd);
    const int fd = socket.get();
    SSL* ssl = nullptr;
    auto finish = [&] {
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->liveFds.erase(fd);
            ++shared_->finished;
        }
        ::shutdown(fd, SHUT_WR);
        socket.reset();
        shared_->changed.notify_all();
    };

    if (shared_->ssl != nullptr) {
        ssl = SSL_new(shared_->ssl);
        if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
            ERR_clear_error();
            // A refused handshake is no exchange: it does not count.
            if (ssl != nullptr) SSL_free(ssl);
            ssl = nullptr;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->liveFds.erase(fd);
            }
            socket.reset();
            shared_->changed.notify_all();
            return;
        }
    }
    TestHttpExchange::Connection connection(fd, ssl, shared_->stopFd.get());

    auto head = connection.readUntil("\r\n\r\n", kMaxHeadBytes);
    if (!head) {
        finish();
        return;
    }
    TestHttpRequest request;
    std::string_view rest(*head);
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string_view requestLine = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd + 2);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        finish();
        return;
    }
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }

    bool ok = true;
    try {
        if (auto expect = request.header("Expect"); expect && sameName(*expect, "100-continue")) {
            connection.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (auto coding = request.header("Transfer-Encoding"); coding && sameName(*coding, "chunked")) {
            for (;;) {
                auto sizeLine = connection.readUntil("\r\n", 1024);
                if (!sizeLine) {
                    ok = false;
                    break;
                }
                const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
                if (size == 0) {
                    ok = connection.readUntil("\r\n", kMaxHeadBytes).has_value(); // trailers end
                    break;
                }
                auto data = connection.readExactly(size + 2);
                if (!data || request.body.size() + size > kMaxBodyBytes) {
                    ok = false;
                    break;
                }
                request.body.append(*data, 0, size);
            }
        } else if (auto length = request.header("Content-Length")) {
            const std::size_t size = std::stoul(*length);
            auto data = size <= kMaxBodyBytes ? connection.readExactly(size) : std::nullopt;
            if (data) {
                request.body = std::move(*data);
            } else {
                ok = false;
            }
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        finish();
        return;
    }

    Handler handler;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->requests.push_back(request);
        handler = shared_->handler;
    }
    TestHttpExchange exchange(connection, request);
    try {
        if (handler) {
            handler(exchange);
        } else {
            exchange.respond(404);
        }
    } catch (...) {
        // The client went away, or the handler gave up: the exchange ends.
    }
    finish();
}

} // namespace vesk::platform::testing
