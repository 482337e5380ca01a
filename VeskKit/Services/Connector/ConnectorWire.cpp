#include "VeskKit/Services/Connector/ConnectorWire.h"

#include "Base/Crypto/AESGCM.h"
#include "Base/Crypto/Base64.h"
#include "Base/Crypto/CryptoError.h"
#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/Crypto/Random.h"
#include "Base/Crypto/SymmetricKey.h"
#include "Base/Json/Coding.h"

#include <array>
#include <cmath>
#include <limits>

namespace vesk::kit {

namespace {

using Case = ConnectorWireCryptoErrorCase;
using crypto::ByteView;
using crypto::Bytes;

constexpr std::size_t kNonceBytes = crypto::AESGCM::kNonceSize;
constexpr std::size_t kOverhead = crypto::AESGCM::kOverhead;

std::string_view describe(Case errorCase) {
    switch (errorCase) {
    case Case::invalidToken: return "The connector token is not 64 lower-case hexadecimal characters.";
    case Case::plaintextTooLarge: return "The connector message is larger than 65,536 bytes.";
    case Case::invalidCiphertext: return "The sealed connector message has an impossible size.";
    case Case::authenticationFailed: return "The sealed connector message did not authenticate.";
    }
    return "The sealed connector message failed.";
}

crypto::SymmetricKey symmetricKey(std::string_view token) {
    if (!ConnectorWire::isValidBearerToken(token)) throw ConnectorWireCryptoError(Case::invalidToken);
    auto bytes = crypto::hexDecode(token);
    if (!bytes || bytes->size() != crypto::SymmetricKey::kSize) throw ConnectorWireCryptoError(Case::invalidToken);
    crypto::SymmetricKey key = crypto::SymmetricKey::fromBytes(*bytes);
    std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    return key;
}

crypto::AESGCM::Nonce timestampedRequestNonce(Date now) {
    const double seconds = std::floor(now.timeIntervalSince1970());
    std::uint32_t s = 0;
    if (seconds >= 4'294'967'295.0) {
        s = 4'294'967'295u;
    } else if (seconds > 0) {
        s = static_cast<std::uint32_t>(seconds);
    }
    crypto::AESGCM::Nonce nonce{};
    for (int i = 0; i < 4; ++i) nonce[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s >> (24 - 8 * i));
    const std::uint64_t random = crypto::randomUInt64();
    for (int i = 0; i < 8; ++i) {
        nonce[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(random >> (56 - 8 * i));
    }
    return nonce;
}

Bytes responseAssociatedData(ByteView request) {
    Bytes data = crypto::toBytes(ConnectorWire::responseAssociatedDataPrefix);
    const Bytes digest = crypto::sha256(request);
    data.insert(data.end(), digest.begin(), digest.end());
    return data;
}

json::Value validID(const json::Value* id) {
    if (id != nullptr && (id->is_string() || id->is_number())) return *id;
    return nullptr;
}

std::optional<json::Value> parseObject(ByteView message) {
    try {
        json::Value value = json::parse(crypto::toString(message));
        if (value.is_object()) return value;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

} // namespace

ConnectorWireCryptoError::ConnectorWireCryptoError(Case errorCase)
    : CaseError(errorCase, std::string(describe(errorCase))) {}

namespace ConnectorWire {

bool isValidBearerToken(std::string_view token) {
    if (token.size() != 64) return false;
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

Bytes sealRequest(ByteView plaintext, std::string_view token, Date now) {
    if (plaintext.size() > maximumRequestBytes) throw ConnectorWireCryptoError(Case::plaintextTooLarge);
    const crypto::SymmetricKey key = symmetricKey(token);
    const crypto::AESGCM::Nonce nonce = timestampedRequestNonce(now);
    Bytes sealed = crypto::AESGCM::seal(key, plaintext, crypto::asBytes(requestAssociatedData), nonce);
    if (sealed.size() > maximumSealedRequestBytes) throw ConnectorWireCryptoError(Case::invalidCiphertext);
    return sealed;
}

Bytes openRequest(ByteView sealed, std::string_view token) {
    if (sealed.size() < kOverhead || sealed.size() > maximumSealedRequestBytes) {
        throw ConnectorWireCryptoError(Case::invalidCiphertext);
    }
    const crypto::SymmetricKey key = symmetricKey(token);
    Bytes plaintext;
    try {
        plaintext = crypto::AESGCM::open(key, sealed, crypto::asBytes(requestAssociatedData));
    } catch (const crypto::CryptoError&) {
        throw ConnectorWireCryptoError(Case::authenticationFailed);
    }
    if (plaintext.size() > maximumRequestBytes) throw ConnectorWireCryptoError(Case::plaintextTooLarge);
    return plaintext;
}

std::optional<Date> requestNonceDate(ByteView sealed) {
    if (sealed.size() < kNonceBytes) return std::nullopt;
    std::uint32_t seconds = 0;
    for (std::size_t i = 0; i < 4; ++i) seconds = (seconds << 8) | sealed[i];
    return Date::fromUnixSeconds(static_cast<double>(seconds));
}

bool requestNonceIsFresh(ByteView sealed, Date now, double maximumAge, double maximumFutureSkew) {
    const std::optional<Date> sent = requestNonceDate(sealed);
    if (!sent) return false;
    const double age = now.timeIntervalSince1970() - sent->timeIntervalSince1970();
    return age <= maximumAge && age >= -maximumFutureSkew;
}

std::optional<Bytes> requestNonceIdentifier(ByteView sealed) {
    if (sealed.size() < kNonceBytes) return std::nullopt;
    return Bytes(sealed.begin(), sealed.begin() + kNonceBytes);
}

std::string encodeEnvelope(const ConnectorSealedResponseEnvelope& envelope) {
    json::Value object = json::Value::object();
    object["body"] = crypto::base64Encode(envelope.body);
    object["statusCode"] = envelope.statusCode;
    return json::write(object, json::WriteOptions::canonical());
}

Bytes sealResponse(const ConnectorSealedResponseEnvelope& envelope, std::string_view token, ByteView boundTo) {
    const crypto::SymmetricKey key = symmetricKey(token);
    const std::string plaintext = encodeEnvelope(envelope);
    Bytes sealed = crypto::AESGCM::seal(key, crypto::asBytes(plaintext), responseAssociatedData(boundTo));
    if (sealed.size() < kOverhead) throw ConnectorWireCryptoError(Case::invalidCiphertext);
    return sealed;
}

ConnectorSealedResponseEnvelope openResponse(ByteView sealed, std::string_view token, ByteView boundTo) {
    const crypto::SymmetricKey key = symmetricKey(token);
    try {
        if (sealed.size() < kOverhead) throw ConnectorWireCryptoError(Case::authenticationFailed);
        const Bytes plaintext = crypto::AESGCM::open(key, sealed, responseAssociatedData(boundTo));
        const json::Value object = json::expectObject(json::parse(crypto::toString(plaintext)));
        ConnectorSealedResponseEnvelope envelope;
        envelope.statusCode = json::requireInt64(object, "statusCode");
        auto body = crypto::base64Decode(json::requireString(object, "body"));
        if (!body) throw ConnectorWireCryptoError(Case::authenticationFailed);
        envelope.body = std::move(*body);
        return envelope;
    } catch (const ConnectorWireCryptoError&) {
        throw;
    } catch (const std::exception&) {
        throw ConnectorWireCryptoError(Case::authenticationFailed);
    }
}

bool requestHasID(ByteView message) {
    const auto object = parseObject(message);
    return object && object->contains("id");
}

std::optional<ConnectorJSONRPCError> safeError(ByteView message) {
    const auto object = parseObject(message);
    if (!object) return std::nullopt;
    const auto error = object->find("error");
    if (error == object->end() || !error->is_object()) return std::nullopt;
    const auto code = error->find("code");
    const auto text = error->find("message");
    if (code == error->end() || !code->is_number()) return std::nullopt;
    if (text == error->end() || !text->is_string() || text->get<std::string>() != invalidConnectionMessage) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    if (code->is_number_integer()) {
        value = code->is_number_unsigned() && code->get<std::uint64_t>() >
                                                  static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? std::numeric_limits<std::int64_t>::max()
                    : code->get<std::int64_t>();
    } else {
        const double d = std::trunc(code->get<double>());
        if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
        value = static_cast<std::int64_t>(d);
    }
    return ConnectorJSONRPCError{value, std::string(invalidConnectionMessage)};
}

std::optional<std::string> errorResponse(ByteView request, std::int64_t code, std::string_view message) {
    const auto object = parseObject(request);
    const json::Value* id = nullptr;
    json::Value::const_iterator found;
    if (object && (found = object->find("id")) != object->end()) id = &*found;
    json::Value reply = json::Value::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = validID(id);
    reply["error"] = json::Value{{"code", code}, {"message", std::string(message)}};
    try {
        return json::write(reply, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace ConnectorWire

} // namespace vesk::kit
