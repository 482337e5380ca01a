#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"

#include <algorithm>
#include <cctype>

namespace vesk::connector {

namespace {

/// The token of a "Bearer <token>" header value; none when malformed.
std::optional<std::string> bearerToken(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(*header);
    if (text::characterCount(trimmed) < 8 || trimmed.size() < 8) return std::nullopt;
    constexpr std::string_view scheme = "bearer ";
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(trimmed[i])) != scheme[i]) return std::nullopt;
    }
    return trimmed.substr(scheme.size());
}

/// Equal lengths and bytes, in time that depends only on the longer length.
bool constantTimeMatch(std::string_view presented, std::string_view stored) {
    std::size_t accumulator = presented.size() ^ stored.size();
    const std::size_t length = std::max(presented.size(), stored.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        const unsigned char b = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
        accumulator |= static_cast<std::size_t>(a ^ b);
    }
    return accumulator == 0;
}

} // namespace

void ConnectorAuthorizationIndex::replace(const std::map<std::string, std::string>& tokens,
                                          const std::map<std::string, ConnectorGrantSet>& grantsByClientId) {
    std::lock_guard guard(lock_);
    std::map<std::string, const Entry*> current;
    for (const Entry& entry : entries_) current.emplace(entry.clientId, &entry);
    std::vector<Entry> rebuilt;
    rebuilt.reserve(tokens.size());
    for (const auto& [clientId, token] : tokens) { // std::map: ascending client id
        const auto grants = grantsByClientId.find(clientId);
        Entry entry{clientId, token, grants == grantsByClientId.end() ? ConnectorGrantSet{} : grants->second, 0};
        const auto existing = current.find(clientId);
        if (existing != current.end() && existing->second->token == entry.token &&
            existing->second->grants == entry.grants) {
            entry.generation = existing->second->generation;
        } else {
            entry.generation = nextStamp();
        }
        rebuilt.push_back(std::move(entry));
    }
    entries_ = std::move(rebuilt);
}

void ConnectorAuthorizationIndex::remove(const std::string& clientId) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.clientId == clientId; });
    nextStamp();
}

void ConnectorAuthorizationIndex::updateGrants(const std::string& clientId, const ConnectorGrantSet& grants) {
    std::lock_guard guard(lock_);
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& each) { return each.clientId == clientId; });
    if (entry == entries_.end() || entry->grants == grants) return;
    entry->generation = nextStamp();
    entry->grants = grants;
}

ConnectorAuthorizationIndex::Match ConnectorAuthorizationIndex::compare(std::string_view token) const {
    std::vector<Entry> copy;
    {
        std::lock_guard guard(lock_);
        copy = entries_;
    }
    Match match;
    match.examined = copy.size();
    for (const Entry& entry : copy) {
        if (constantTimeMatch(token, entry.token)) match.entry = entry; // the last match wins
    }
    return match;
}

ConnectorAuthentication ConnectorAuthorizationIndex::authenticateToken(std::string_view token) const {
    const Match match = compare(token);
    ConnectorAuthentication result;
    result.candidatesExamined = match.examined;
    if (match.entry) result.clientId = match.entry->clientId;
    return result;
}

ConnectorAuthentication ConnectorAuthorizationIndex::authenticate(
    const std::optional<std::string>& authorizationHeader) const {
    if (const auto token = bearerToken(authorizationHeader)) return authenticateToken(*token);
    // Malformed or missing: still one full pass, so the answer takes as long.
    const Match ignored = compare("");
    return ConnectorAuthentication{std::nullopt, ignored.examined};
}

std::pair<ConnectorAuthentication, std::optional<ConnectorClientAuthorizationLease>>
ConnectorAuthorizationIndex::authenticateWithLease(const std::optional<std::string>& authorizationHeader) const {
    const auto token = bearerToken(authorizationHeader);
    const Match match = compare(token ? std::string_view(*token) : std::string_view());
    if (!token || !match.entry) return {ConnectorAuthentication{std::nullopt, match.examined}, std::nullopt};
    return {ConnectorAuthentication{match.entry->clientId, match.examined},
            ConnectorClientAuthorizationLease{match.entry->clientId, match.entry->generation, match.entry->grants}};
}

ConnectorClientAuthorizationLeaseStatus ConnectorAuthorizationIndex::status(
    const ConnectorClientAuthorizationLease& lease) const {
    std::lock_guard guard(lock_);
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& each) { return each.clientId == lease.clientId; });
    if (entry == entries_.end()) return ConnectorClientAuthorizationLeaseStatus::revoked;
    if (entry->generation == lease.generation && entry->grants == lease.grants) {
        return ConnectorClientAuthorizationLeaseStatus::current;
    }
    return ConnectorClientAuthorizationLeaseStatus::stale;
}

std::vector<std::pair<std::string, std::string>> ConnectorAuthorizationIndex::tokenCandidates() const {
    std::lock_guard guard(lock_);
    std::vector<std::pair<std::string, std::string>> candidates;
    candidates.reserve(entries_.size());
    for (const Entry& entry : entries_) candidates.emplace_back(entry.clientId, entry.token);
    return candidates;
}

std::size_t ConnectorAuthorizationIndex::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::optional<std::uint64_t> ConnectorRuntimeGate::lease() const {
    std::lock_guard guard(lock_);
    if (!enabled_) return std::nullopt;
    return generation_;
}

bool ConnectorRuntimeGate::isCurrent(std::uint64_t generation) const {
    std::lock_guard guard(lock_);
    return enabled_ && generation == generation_;
}

std::uint64_t ConnectorRuntimeGate::enable() {
    std::lock_guard guard(lock_);
    if (!enabled_) {
        ++generation_;
        enabled_ = true;
    }
    return generation_;
}

void ConnectorRuntimeGate::disable() {
    std::lock_guard guard(lock_);
    if (enabled_) {
        ++generation_;
        enabled_ = false;
    }
}

} // namespace vesk::connector
