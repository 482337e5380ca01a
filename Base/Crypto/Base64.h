#pragma once

#include "Base/Crypto/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::crypto {

/// Standard Base64 (alphabet A-Z a-z 0-9 + /) with "=" padding to a multiple
/// of four characters.
std::string base64Encode(ByteView bytes);

/// Strict reader of the standard form: the length must be a multiple of four,
/// "=" may only end the text (at most two of them), every other character is
/// from the standard alphabet, and the unused low bits of the last character
/// are zero (so every byte string has exactly one accepted text). No
/// whitespace or line breaks are skipped. Gives nothing on any violation.
std::optional<Bytes> base64Decode(std::string_view text);

/// The URL- and file-name-safe alphabet ("-" and "_" in place of "+" and "/"),
/// without padding.
std::string base64UrlEncode(ByteView bytes);

/// Reads the URL-safe form without padding; the same strictness as
/// base64Decode otherwise (a length of 1 modulo 4 or non-zero unused bits
/// gives nothing). Padding is not accepted.
std::optional<Bytes> base64UrlDecode(std::string_view text);

} // namespace vesk::crypto
