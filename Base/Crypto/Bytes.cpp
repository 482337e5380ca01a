#include "Base/Crypto/Bytes.h"

#include <openssl/crypto.h>

namespace vesk::crypto {

Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

ByteView asBytes(std::string_view text) noexcept {
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string toString(ByteView bytes) {
    return std::string(bytes.begin(), bytes.end());
}

bool constantTimeEquals(ByteView a, ByteView b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    if (a.empty()) {
        return true;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool constantTimeEquals(std::string_view a, std::string_view b) noexcept {
    return constantTimeEquals(asBytes(a), asBytes(b));
}

} // namespace vesk::crypto
