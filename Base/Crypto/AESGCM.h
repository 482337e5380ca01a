#pragma once

#include "Base/Crypto/Bytes.h"
#include "Base/Crypto/SymmetricKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk::crypto {

/// AES-256-GCM in the combined form: nonce (12 bytes) ‖ ciphertext ‖ tag
/// (16 bytes). The ciphertext is as long as the plaintext, so a sealed box is
/// always 28 bytes longer than what it holds.
struct AESGCM {
    AESGCM() = delete;

    static constexpr std::size_t kNonceSize = 12;
    static constexpr std::size_t kTagSize = 16;
    static constexpr std::size_t kOverhead = kNonceSize + kTagSize;

    using Nonce = std::array<std::uint8_t, kNonceSize>;

    /// Seals `plaintext` under `key`, authenticating `aad` along with it
    /// (the aad is not stored in the box; open() must be given the same).
    /// The nonce is drawn fresh from the secure random generator unless one
    /// is given. Give one only in tests: reusing a nonce under one key
    /// destroys the confidentiality and integrity of both messages.
    static Bytes seal(const SymmetricKey& key, ByteView plaintext, ByteView aad = {},
                      const std::optional<Nonce>& nonce = std::nullopt);
    /// As above with raw key bytes; throws CryptoError(invalidKeySize)
    /// unless they are 32 bytes.
    static Bytes seal(ByteView key, ByteView plaintext, ByteView aad = {},
                      const std::optional<Nonce>& nonce = std::nullopt);

    /// Opens a combined box sealed under `key` with the same `aad`.
    /// Throws CryptoError(malformedInput) when `combined` is shorter than a
    /// nonce and a tag (28 bytes), and CryptoError(authenticationFailure)
    /// when the box does not authenticate (wrong key, any changed byte, other
    /// aad). Nothing of an unauthenticated plaintext is ever returned.
    static Bytes open(const SymmetricKey& key, ByteView combined, ByteView aad = {});
    /// As above with raw key bytes; throws CryptoError(invalidKeySize)
    /// unless they are 32 bytes (checked before the box).
    static Bytes open(ByteView key, ByteView combined, ByteView aad = {});
};

} // namespace vesk::crypto
