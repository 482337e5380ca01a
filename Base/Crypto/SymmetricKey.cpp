#include "Base/Crypto/SymmetricKey.h"

#include "Base/Crypto/CryptoError.h"
#include "Base/Crypto/Random.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>

namespace vesk::crypto {

SymmetricKey SymmetricKey::generate() {
    SymmetricKey key;
    fillRandom(key.bytes_);
    return key;
}

SymmetricKey SymmetricKey::fromBytes(ByteView bytes) {
    if (bytes.size() != kSize) {
        throw CryptoError(CryptoError::Case::invalidKeySize,
                          "symmetric key must be 32 bytes, got " + std::to_string(bytes.size()));
    }
    SymmetricKey key;
    std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
    return key;
}

SymmetricKey::SymmetricKey(const SymmetricKey& other) noexcept : bytes_(other.bytes_) {}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) noexcept {
    if (this != &other) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_ = other.bytes_;
    }
    return *this;
}

SymmetricKey::~SymmetricKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

bool SymmetricKey::operator==(const SymmetricKey& other) const noexcept {
    return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0;
}

} // namespace vesk::crypto
