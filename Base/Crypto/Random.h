#pragma once

#include "Base/Crypto/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk::crypto {

/// Fills `out` from the cryptographically secure generator. Throws
/// CryptoError(randomFailure) if the generator cannot deliver; it never
/// returns weak bytes.
void fillRandom(std::span<std::uint8_t> out);

/// `count` secure random bytes (see fillRandom).
Bytes randomBytes(std::size_t count);

/// A uniformly distributed secure random 64-bit value.
std::uint64_t randomUInt64();

} // namespace vesk::crypto
