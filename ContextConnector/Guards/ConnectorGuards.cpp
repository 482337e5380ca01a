#include "ContextConnector/Guards/ConnectorGuards.h"

#include "Base/Crypto/Base64.h"
#include "VeskKit/Services/Connector/ConnectorWire.h"

#include <algorithm>
#include <cctype>

namespace vesk::connector {

namespace {

mcp::HTTPResponse refusal(int status, std::string message, const mcp::ValidationContext& context) {
    return mcp::HTTPResponse::failure(status, mcp::MCPError::invalidRequest(std::move(message)), context.sessionId);
}

} // namespace

std::optional<mcp::HTTPResponse> ConnectorHTTPRequestValidator::validate(const mcp::HTTPRequest& request,
                                                                         const mcp::ValidationContext& context) const {
    auto deny = [&](ConnectorDenialReason reason) {
        if (denied_) denied_(reason);
    };
    if (request.header("Origin")) {
        deny(ConnectorDenialReason::browserOrigin);
        return refusal(403, "Forbidden", context);
    }
    std::string host = request.header("Host").value_or("");
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const std::string port = std::to_string(port_);
    if (!request.header("Host") || (host != "127.0.0.1:" + port && host != "localhost:" + port)) {
        deny(ConnectorDenialReason::invalidHost);
        return refusal(421, "Misdirected Request", context);
    }
    if (request.body && request.body->size() > maxBodyBytes) {
        deny(ConnectorDenialReason::bodyTooLarge);
        return refusal(413, "Request body too large", context);
    }
    if (!authorizationIndex_ || !authorizationIndex_->authenticate(request.header("Authorization")).isAuthenticated()) {
        deny(ConnectorDenialReason::badToken);
        return refusal(401, std::string(ConnectorMessages::badToken), context);
    }
    return std::nullopt;
}

bool ConnectorSealedReplayGuard::accept(const std::string& clientId, const std::string& sealedRequest, Date now) {
    const crypto::ByteView sealed(reinterpret_cast<const std::uint8_t*>(sealedRequest.data()), sealedRequest.size());
    if (!kit::ConnectorWire::requestNonceIsFresh(sealed, now, 120, 30)) return false;
    const auto nonce = kit::ConnectorWire::requestNonceIdentifier(sealed);
    if (!nonce) return false;
    const std::string key = clientId + ":" + crypto::base64Encode(*nonce);
    std::lock_guard guard(lock_);
    std::erase_if(expirations_, [&](const auto& entry) { return !(entry.second > now); });
    if (expirations_.contains(key)) return false;
    if (expirations_.size() >= capacity_) return false;
    expirations_.emplace(key, now.addingTimeInterval(151));
    return true;
}

std::size_t ConnectorSealedReplayGuard::count() const {
    std::lock_guard guard(lock_);
    return expirations_.size();
}

bool ConnectorRateLimiter::consume(const std::string& clientId, Date now, int limit) {
    const Date cutoff = now.addingTimeInterval(-60);
    std::lock_guard guard(lock_);
    auto& times = timestampsByClient_[clientId];
    std::erase_if(times, [&](Date time) { return !(time > cutoff); });
    if (static_cast<long>(times.size()) >= static_cast<long>(limit)) return false;
    times.push_back(now);
    return true;
}

void ConnectorPrivacyState::setPrivateMode(bool privateMode) {
    std::lock_guard guard(lock_);
    privateMode_ = privateMode;
}

bool ConnectorPrivacyState::isPrivateMode() const {
    std::lock_guard guard(lock_);
    return privateMode_;
}

} // namespace vesk::connector
