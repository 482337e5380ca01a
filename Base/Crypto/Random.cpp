#include "Base/Crypto/Random.h"

#include "Base/Crypto/CryptoError.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vesk::crypto {

void fillRandom(std::span<std::uint8_t> out) {
    // The kernel's generator: nothing per thread to set up or tear down in the
    // short-lived threads that ask for identifiers (a library generator keeps
    // state per thread, freed only as the thread exits). It blocks only until
    // the kernel pool is first seeded; reads may come back short, or be
    // interrupted by a signal, and then go on.
    while (!out.empty()) {
        const ssize_t n = ::getrandom(out.data(), out.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CryptoError(CryptoError::Case::randomFailure, "secure random generator failed");
        }
        out = out.subspan(static_cast<std::size_t>(n));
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
