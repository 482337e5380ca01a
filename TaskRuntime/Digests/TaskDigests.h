#pragma once

// The digests that background work takes over its records, in one place so
// every store of the task database writes them the same way.

#include "Base/Crypto/Bytes.h"
#include "Base/Json/Value.h"

#include <string>
#include <string_view>

namespace vesk::tasks {

/// SHA-256 of the bytes as 64 lower-case hexadecimal digits, two per byte in
/// digest order, nothing between them. A text is taken as its UTF-8 bytes
/// exactly as given: no normalisation, no length, no separator.
std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(crypto::ByteView bytes);

/// Exactly 64 bytes, each "0"-"9" or "a"-"f".
bool isLowerHexSHA256(std::string_view text);

/// The canonical JSON text of a document, the form whose digest binds a
/// record: compact, keys sorted in UTF-16 order, "/" not escaped, control
/// characters as \b \f \n \r \t or \u00xx in lower-case hex, other characters
/// as UTF-8, numbers in the writer's positional form. Absent optionals are already left out by
/// the records' own coding. Throws JsonError for NaN or infinities.
std::string canonicalJSON(const json::Value& document);

/// sha256Hex(canonicalJSON(document)).
std::string canonicalSHA256(const json::Value& document);

} // namespace vesk::tasks
