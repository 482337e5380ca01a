#pragma once

#include "Base/Time/Date.h"
#include "ContextConnector/Authorization/ConnectorAuthorizationIndex.h"
#include "ContextConnector/MCP/MCPHTTP.h"
#include "ContextConnector/Records/ConnectorRecords.h"
#include "ContextConnector/Records/ConnectorTools.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk::connector {

/// Called with every refusal's reason; callable from any thread.
using ConnectorDenialCallback = std::function<void(ConnectorDenialReason)>;

/// The connector's own step of the transport's validation pipeline, in this
/// order: any "Origin" header (a browser) -> 403; a "Host" other than
/// "127.0.0.1:<port>" or "localhost:<port>" (after lower-casing) -> 421; a
/// body over 65,536 bytes -> 413; a bearer token of no paired client -> 401.
/// Each refusal is also reported to `denied`. Stateless.
class ConnectorHTTPRequestValidator final : public mcp::RequestValidator {
public:
    static constexpr std::size_t maxBodyBytes = 65'536;

    ConnectorHTTPRequestValidator(std::int64_t port, std::shared_ptr<const ConnectorAuthorizationIndex> index,
                                  ConnectorDenialCallback denied)
        : port_(port), authorizationIndex_(std::move(index)), denied_(std::move(denied)) {}

    std::optional<mcp::HTTPResponse> validate(const mcp::HTTPRequest& request,
                                              const mcp::ValidationContext& context) const override;

private:
    std::int64_t port_;
    std::shared_ptr<const ConnectorAuthorizationIndex> authorizationIndex_;
    ConnectorDenialCallback denied_;
};

/// Makes each sealed request usable once: a fresh nonce (at most 120 s old,
/// 30 s ahead) is remembered per client for 151 s, outlasting the window in
/// which a copy could still pass as fresh. Holds at most `capacity` records;
/// when full it refuses new requests until records expire. Safe from any
/// thread.
class ConnectorSealedReplayGuard {
public:
    static constexpr std::size_t kDefaultCapacity = 10'000;

    explicit ConnectorSealedReplayGuard(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    bool accept(const std::string& clientId, const std::string& sealedRequest, Date now);
    std::size_t count() const;

private:
    std::size_t capacity_;
    mutable std::mutex lock_;
    std::map<std::string, Date> expirations_;
};

/// Each client's counted requests in a sliding one-minute window. Safe from
/// any thread.
class ConnectorRateLimiter {
public:
    static constexpr int callsPerMinute = 60;

    /// True (and the request is counted) while the client has fewer than
    /// `limit` counted requests later than `now` - 60 s.
    bool consume(const std::string& clientId, Date now, int limit);

private:
    std::mutex lock_;
    std::map<std::string, std::vector<Date>> timestampsByClient_;
};

/// The connector's private-mode flag. Safe from any thread.
class ConnectorPrivacyState {
public:
    explicit ConnectorPrivacyState(bool privateMode = false) : privateMode_(privateMode) {}
    void setPrivateMode(bool privateMode);
    bool isPrivateMode() const;

private:
    mutable std::mutex lock_;
    bool privateMode_;
};

/// What the tool router answers for a listing: the tools the client may see,
/// or an error text (with no tools).
struct ConnectorToolListResult {
    std::vector<ConnectorToolDefinition> tools;
    std::optional<ConnectorCallResult> error;
    bool operator==(const ConnectorToolListResult&) const = default;
};

} // namespace vesk::connector
