#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::crypto {

/// Binary data throughout the crypto layer.
using Bytes = std::vector<std::uint8_t>;
/// Read-only view of binary data; a `Bytes`, `std::array<uint8_t, N>` or a
/// pointer and length all convert to it.
using ByteView = std::span<const std::uint8_t>;

/// The bytes of a text as they are (UTF-8 stays UTF-8).
Bytes toBytes(std::string_view text);
/// A view of a text's bytes, without copying.
ByteView asBytes(std::string_view text) noexcept;
/// The bytes as a std::string (no validation of any encoding).
std::string toString(ByteView bytes);

/// Compares two byte strings in time that depends only on their lengths,
/// never on where they first differ. Use it for digests, MACs and tokens.
/// Strings of different lengths are unequal (the lengths are not secret).
bool constantTimeEquals(ByteView a, ByteView b) noexcept;
bool constantTimeEquals(std::string_view a, std::string_view b) noexcept;

} // namespace vesk::crypto
