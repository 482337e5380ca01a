#pragma once

#include "Base/Core/Error.h"
#include "Base/Crypto/Bytes.h"
#include "Base/Time/Date.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The cases of ConnectorWireCryptoError, in their documented order.
enum class ConnectorWireCryptoErrorCase { invalidToken, plaintextTooLarge, invalidCiphertext, authenticationFailed };

inline constexpr std::pair<ConnectorWireCryptoErrorCase, std::string_view> kConnectorWireCryptoErrorCaseRaw[] = {
    {ConnectorWireCryptoErrorCase::invalidToken, "invalidToken"},
    {ConnectorWireCryptoErrorCase::plaintextTooLarge, "plaintextTooLarge"},
    {ConnectorWireCryptoErrorCase::invalidCiphertext, "invalidCiphertext"},
    {ConnectorWireCryptoErrorCase::authenticationFailed, "authenticationFailed"},
};

constexpr std::string_view toString(ConnectorWireCryptoErrorCase errorCase) {
    return rawCode(kConnectorWireCryptoErrorCaseRaw, errorCase);
}

/// Sealing or opening a relay message failed. Two errors are equal when
/// their cases are.
class ConnectorWireCryptoError : public CaseError<ConnectorWireCryptoErrorCase> {
public:
    explicit ConnectorWireCryptoError(Case errorCase);
    friend bool operator==(const ConnectorWireCryptoError& a, const ConnectorWireCryptoError& b) noexcept {
        return a.errorCase() == b.errorCase();
    }
};

/// One JSON-RPC error: its code and message.
struct ConnectorJSONRPCError {
    std::int64_t code = 0;
    std::string message;
    bool operator==(const ConnectorJSONRPCError&) const = default;
};

/// What a sealed response carries: the status the application's MCP
/// transport gave the request and that reply's body (empty when none).
/// JSON: {"body":"<Base64>","statusCode":<int>}.
struct ConnectorSealedResponseEnvelope {
    std::int64_t statusCode = 0;
    crypto::Bytes body;
    bool operator==(const ConnectorSealedResponseEnvelope&) const = default;
};

/// The wire that the application's loopback connector and the stdio relay
/// both speak: shared constants and texts, the sealing of requests and
/// responses (AES-256-GCM under the client's bearer token read as a hex key),
/// and the JSON-RPC error replies of the relay.
///
/// A sealed request is nonce (4 bytes of big-endian Unix seconds, 8 random
/// bytes) ‖ ciphertext ‖ tag under the request label; a sealed response is
/// 12 random nonce bytes ‖ ciphertext ‖ tag under the response label followed
/// by the SHA-256 of the sealed request it answers, so it opens only against
/// that request.
///
/// Stateless; every function may run on any thread at once.
namespace ConnectorWire {

inline constexpr std::string_view protocolVersion = "2025-11-25";
inline constexpr std::size_t maximumRequestBytes = 65'536;
inline constexpr std::size_t maximumSealedRequestBytes = 65'564;
inline constexpr std::string_view sealedMCPPath = "/mcp/sealed";
inline constexpr std::string_view sealedContentType = "application/vnd.orvane.mcp-sealed-v1";

inline constexpr std::string_view appNotRunningMessage =
    "Tavren is not running \u2014 ask the user to open the Tavren app, then try again.";
inline constexpr std::string_view invalidConnectionMessage =
    "This connection to Tavren is no longer valid. The user can re-connect in Tavren \u2192 Settings.";
inline constexpr std::string_view timedOutMessage = "Tavren took too long to respond \u2014 ask the user to try again.";
inline constexpr std::string_view transportErrorMessage =
    "Tavren could not be reached \u2014 ask the user to check the app and try again.";
inline constexpr std::string_view requestTooLargeMessage = "The MCP request is too large.";

/// The associated data of every sealed request (30 ASCII bytes) and the
/// first part of that of every sealed response (31 ASCII bytes). Both sides
/// must use exactly these.
inline constexpr std::string_view requestAssociatedData = "orvane.connector.sealed.v1.req";
inline constexpr std::string_view responseAssociatedDataPrefix = "orvane.connector.sealed.v1.resp";

/// Exactly 64 bytes, each '0'-'9' or 'a'-'f'.
bool isValidBearerToken(std::string_view token);

/// Seals one plaintext JSON-RPC message for the relay's POST. Throws
/// ConnectorWireCryptoError: plaintextTooLarge (over 65,536 bytes, checked
/// first), invalidToken, invalidCiphertext; a cipher failure passes through.
crypto::Bytes sealRequest(crypto::ByteView plaintext, std::string_view token, Date now);

/// Opens a sealed request. Throws invalidCiphertext (body under 28 or over
/// 65,564 bytes, before any key work), invalidToken, authenticationFailed,
/// plaintextTooLarge. Does not judge the nonce time.
crypto::Bytes openRequest(crypto::ByteView sealed, std::string_view token);

/// True when the nonce time lies at most `maximumAge` seconds behind `now`
/// and at most `maximumFutureSkew` seconds ahead; false for a body under 12
/// bytes and for NaN limits.
bool requestNonceIsFresh(crypto::ByteView sealed, Date now, double maximumAge, double maximumFutureSkew);

/// The 12 nonce bytes at the start of a sealed request; none when shorter.
std::optional<crypto::Bytes> requestNonceIdentifier(crypto::ByteView sealed);

/// The nonce time of a sealed request; none under 12 bytes.
std::optional<Date> requestNonceDate(crypto::ByteView sealed);

/// Seals a response envelope bound to the sealed request it answers. Throws
/// invalidToken; encoding and cipher failures pass through.
crypto::Bytes sealResponse(const ConnectorSealedResponseEnvelope& envelope, std::string_view token,
                           crypto::ByteView boundTo);

/// Opens a sealed response against the sealed request as it was sent.
/// Throws invalidToken, else authenticationFailed for every other failure.
ConnectorSealedResponseEnvelope openResponse(crypto::ByteView sealed, std::string_view token,
                                             crypto::ByteView boundTo);

/// True when the message is a JSON object with an "id" member (null
/// included); false otherwise, also for text that does not parse.
bool requestHasID(crypto::ByteView message);

/// The error of a JSON-RPC error reply whose message is exactly
/// `invalidConnectionMessage` and whose code is a (non-Boolean) number;
/// none otherwise.
std::optional<ConnectorJSONRPCError> safeError(crypto::ByteView message);

/// A compact JSON-RPC error reply ({"error":{"code","message"},"id","jsonrpc"})
/// answering `request`: its id when that is a string or a non-Boolean
/// number, null otherwise. None only when writing fails.
std::optional<std::string> errorResponse(crypto::ByteView request, std::int64_t code, std::string_view message);

/// The envelope's JSON text, compact with members in name order.
std::string encodeEnvelope(const ConnectorSealedResponseEnvelope& envelope);

} // namespace ConnectorWire

} // namespace vesk::kit
