#pragma once

#include "ContextConnector/Records/ConnectorRecords.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::connector {

/// Who a presented token belongs to, and how many entries it was compared
/// with (always the whole index, so timing reveals nothing).
struct ConnectorAuthentication {
    std::optional<std::string> clientId;
    std::size_t candidatesExamined = 0;

    bool isAuthenticated() const { return clientId.has_value(); }
    bool operator==(const ConnectorAuthentication&) const = default;
};

/// A copy of a client's index entry at authentication, less the token.
struct ConnectorClientAuthorizationLease {
    std::string clientId;
    std::uint64_t generation = 0;
    ConnectorGrantSet grants;
    bool operator==(const ConnectorClientAuthorizationLease&) const = default;
};

enum class ConnectorClientAuthorizationLeaseStatus { current, revoked, stale };

/// The table of paired clients' tokens and grants that every request is
/// checked against, shared by the registry, the server and the tool router.
/// Each entry carries a generation stamp, given anew whenever its token or
/// grants change, so a lease taken at authentication tells later whether the
/// client is still exactly as it was.
///
/// Tokens are compared in constant time over every entry, on a copy taken
/// under the lock; nothing else is called while the lock is held. Every
/// member is safe from any thread and never fails.
class ConnectorAuthorizationIndex {
public:
    ConnectorAuthorizationIndex() = default;
    ConnectorAuthorizationIndex(const ConnectorAuthorizationIndex&) = delete;
    ConnectorAuthorizationIndex& operator=(const ConnectorAuthorizationIndex&) = delete;

    /// Rebuilds the entries from client id -> token and client id -> grants;
    /// a client whose token and grants are unchanged keeps its generation,
    /// clients not in `tokens` are dropped.
    void replace(const std::map<std::string, std::string>& tokens,
                 const std::map<std::string, ConnectorGrantSet>& grantsByClientId);
    /// Drops the client's entry; advances the stamp even when there is none.
    void remove(const std::string& clientId);
    /// Gives the client new grants (and a new generation) when they differ.
    void updateGrants(const std::string& clientId, const ConnectorGrantSet& grants);

    ConnectorAuthentication authenticateToken(std::string_view token) const;
    /// Parses "Bearer <token>" (scheme in any case, exactly one space) from
    /// the raw header value; anything malformed authenticates nobody, after
    /// a full comparison pass all the same.
    ConnectorAuthentication authenticate(const std::optional<std::string>& authorizationHeader) const;
    std::pair<ConnectorAuthentication, std::optional<ConnectorClientAuthorizationLease>> authenticateWithLease(
        const std::optional<std::string>& authorizationHeader) const;

    ConnectorClientAuthorizationLeaseStatus status(const ConnectorClientAuthorizationLease& lease) const;

    /// Client id and token of every entry, in entry order.
    std::vector<std::pair<std::string, std::string>> tokenCandidates() const;

    /// The entry count (for tests and diagnostics).
    std::size_t count() const;

private:
    struct Entry {
        std::string clientId;
        std::string token;
        ConnectorGrantSet grants;
        std::uint64_t generation = 0;
    };

    struct Match {
        std::size_t examined = 0;
        std::optional<Entry> entry;
    };

    Match compare(std::string_view token) const;
    std::uint64_t nextStamp() { return ++nextGeneration_; }

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::uint64_t nextGeneration_ = 1;
};

/// The connector's on/off switch with a generation: a lease (the generation
/// while on) stays current only until the next change.
class ConnectorRuntimeGate {
public:
    explicit ConnectorRuntimeGate(bool enabled) : enabled_(enabled) {}
    ConnectorRuntimeGate(const ConnectorRuntimeGate&) = delete;
    ConnectorRuntimeGate& operator=(const ConnectorRuntimeGate&) = delete;

    std::optional<std::uint64_t> lease() const;
    bool isCurrent(std::uint64_t generation) const;
    std::uint64_t enable();
    void disable();

private:
    mutable std::mutex lock_;
    bool enabled_;
    std::uint64_t generation_ = 1;
};

} // namespace vesk::connector
