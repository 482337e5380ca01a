#pragma once

#include "Base/Crypto/Bytes.h"

#include <string_view>

namespace vesk::crypto {

/// HMAC-SHA256 of `data` under `key` (any key length, as the HMAC
/// construction allows). Returns the 32-byte tag; compare tags with
/// constantTimeEquals().
Bytes hmacSha256(ByteView key, ByteView data);
Bytes hmacSha256(std::string_view key, std::string_view data);

} // namespace vesk::crypto
