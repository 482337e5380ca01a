#pragma once

// Helpers shared by the connector tests: a fake
// settings-and-audit store with scripted failures, a raw loopback HTTP
// exchange, and a free loopback port.

#include "Base/Concurrency/Guarded.h"
#include "Base/System/System.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/Registry/ConnectorClientStore.h"
#include "ContextConnector/Testing/FakeToolRouter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::connector::testing {

/// A token of 64 hex digits made from one repeated digit.
inline std::string token(char digit) { return std::string(64, digit); }

/// Settings and audit in memory; each operation can be made to fail.
class FakeClientStore final : public ConnectorClientStore {
public:
    std::optional<std::string> setting(const std::string& key) override {
        if (failReads) throw std::runtime_error("read failed");
        return state.read([&](const State& s) -> std::optional<std::string> {
            const auto found = s.settings.find(key);
            if (found == s.settings.end()) return std::nullopt;
            return found->second;
        });
    }
    void setSetting(const std::string& key, const std::string& value) override {
        if (failWrites) throw std::runtime_error("write failed");
        state.withLock([&](State& s) {
            s.settings[key] = value;
            s.writes.push_back(key);
        });
    }
    void appendAudit(const kit::AuditLogEntry& entry) override {
        if (failAudit) throw std::runtime_error("audit failed");
        state.withLock([&](State& s) { s.audit.push_back(entry); });
    }

    std::optional<std::string> stored(const std::string& key) const {
        return state.read([&](const State& s) -> std::optional<std::string> {
            const auto found = s.settings.find(key);
            if (found == s.settings.end()) return std::nullopt;
            return found->second;
        });
    }

    struct State {
        std::map<std::string, std::string> settings;
        std::vector<std::string> writes;
        std::vector<kit::AuditLogEntry> audit;
    };
    Guarded<State> state;
    std::atomic<bool> failReads = false;
    std::atomic<bool> failWrites = false;
    std::atomic<bool> failAudit = false;
};

/// A port that was free a moment ago (bound to port 0, then released).
inline std::int64_t freePort() {
    FileDescriptor socket = system::tcpSocket();
    system::listenOnLoopback(socket, 0, 1);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

/// A connection to 127.0.0.1:`port`.
inline FileDescriptor connectTo(std::int64_t port) {
    FileDescriptor socket = system::tcpSocket();
    system::connectToLoopback(socket, static_cast<std::uint16_t>(port));
    return socket;
}

/// Everything the peer sends until it closes.
inline std::string readToEnd(const FileDescriptor& socket) {
    std::string all;
    std::array<std::byte, 8192> buffer{};
    for (;;) {
        std::size_t count = 0;
        try {
            count = system::receive(socket, buffer);
        } catch (const SystemError&) {
            break;
        }
        if (count == 0) break;
        all.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
    return all;
}

/// Sends raw bytes and returns the whole answer (the server closes after it).
inline std::string exchange(std::int64_t port, const std::string& bytes) {
    FileDescriptor socket = connectTo(port);
    system::sendAll(socket, bytes);
    ::shutdown(socket.get(), SHUT_WR);
    return readToEnd(socket);
}

/// The status code of a raw response.
inline int statusOf(const std::string& response) {
    if (response.size() < 12) return 0;
    return std::stoi(response.substr(9, 3));
}

/// The body of a raw response.
inline std::string bodyOf(const std::string& response) {
    const auto blank = response.find("\r\n\r\n");
    return blank == std::string::npos ? std::string() : response.substr(blank + 4);
}

/// A POST to `path` with the given extra header lines (each ending CR LF).
inline std::string post(std::int64_t port, const std::string& path, const std::string& body,
                        const std::string& headers) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace vesk::connector::testing
