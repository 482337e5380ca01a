#include "Base/Crypto/HMAC.h"

#include "Base/Crypto/CryptoError.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>

namespace vesk::crypto {

Bytes hmacSha256(ByteView key, ByteView data) {
    if (key.size() > static_cast<std::size_t>(INT_MAX)) {
        throw CryptoError(CryptoError::Case::malformedInput, "HMAC key too long");
    }
    // An empty span may carry a null pointer, which OpenSSL treats as "no key
    // given" rather than as the empty key; point at a real (unread) byte.
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* keyData = key.empty() ? &kEmpty : key.data();
    const std::uint8_t* dataPtr = data.empty() ? &kEmpty : data.data();
    Bytes out(32);
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), keyData, static_cast<int>(key.size()), dataPtr, data.size(), out.data(), &length) ==
            nullptr ||
        length != out.size()) {
        throw CryptoError(CryptoError::Case::libraryFailure, "HMAC computation failed");
    }
    return out;
}

Bytes hmacSha256(std::string_view key, std::string_view data) {
    return hmacSha256(asBytes(key), asBytes(data));
}

} // namespace vesk::crypto
