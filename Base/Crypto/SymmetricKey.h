#pragma once

#include "Base/Crypto/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk::crypto {

/// A 256-bit symmetric key. The key bytes live inside the object and are
/// wiped when it is destroyed or assigned over, so copies do not linger in
/// freed memory. Copies are independent keys with the same bytes.
class SymmetricKey {
public:
    static constexpr std::size_t kSize = 32;

    /// A fresh key from the secure random generator.
    static SymmetricKey generate();
    /// A key from its raw bytes; throws CryptoError(invalidKeySize) unless
    /// exactly 32 bytes are given.
    static SymmetricKey fromBytes(ByteView bytes);

    SymmetricKey(const SymmetricKey& other) noexcept;
    SymmetricKey& operator=(const SymmetricKey& other) noexcept;
    ~SymmetricKey();

    /// The raw key bytes, valid while this object lives.
    std::span<const std::uint8_t, kSize> bytes() const noexcept { return bytes_; }
    /// A copy of the raw key bytes (for storing the key, e.g. in the keychain).
    /// The copy is the caller's to protect.
    Bytes rawBytes() const { return Bytes(bytes_.begin(), bytes_.end()); }

    /// Constant-time comparison of the key bytes.
    bool operator==(const SymmetricKey& other) const noexcept;

private:
    SymmetricKey() noexcept = default;
    std::array<std::uint8_t, kSize> bytes_{};
};

} // namespace vesk::crypto
