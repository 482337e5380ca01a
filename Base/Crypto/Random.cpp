#include "Base/Crypto/Random.h"

#include "Base/Crypto/CryptoError.h"

#include <openssl/rand.h>

#include <array>
#include <climits>
#include <cstring>

namespace vesk::crypto {

void fillRandom(std::span<std::uint8_t> out) {
    // RAND_bytes takes an int length; large requests go in pieces.
    constexpr std::size_t kChunk = 1u << 30;
    while (!out.empty()) {
        const std::size_t n = out.size() < kChunk ? out.size() : kChunk;
        if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
            throw CryptoError(CryptoError::Case::randomFailure, "secure random generator failed");
        }
        out = out.subspan(n);
    }
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    fillRandom(out);
    return out;
}

std::uint64_t randomUInt64() {
    std::array<std::uint8_t, sizeof(std::uint64_t)> bytes;
    fillRandom(bytes);
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace vesk::crypto
