#pragma once

#include "Base/Crypto/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::crypto {

enum class HexCase { lower, upper };

/// Two hexadecimal digits per byte, in byte order, without separators;
/// lower-case unless asked otherwise.
std::string hexEncode(ByteView bytes, HexCase letterCase = HexCase::lower);

/// Reads hexadecimal digits of either case, two per byte. Gives nothing for
/// an odd number of digits or for any character that is not a hexadecimal
/// digit (no whitespace, separators or "0x" prefix are skipped). The empty
/// text gives empty bytes.
std::optional<Bytes> hexDecode(std::string_view text);

} // namespace vesk::crypto
