#pragma once

// Unicode text handling shared by the document records and the engine.
//
// Texts are UTF-8 throughout. Record equality treats canonically equivalent
// spellings (precomposed and decomposed "å") as equal, as the records'
// contract asks; case mapping is the full Unicode mapping of the root locale,
// so that, for example, the Kelvin sign lower-cases to "k" and a dotless "ı"
// upper-cases to "I" just as they would for any other reader of the same
// names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

/// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
/// overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) noexcept;

/// Decodes the scalar that starts at `position` and moves `position` past
/// it. On a malformed sequence gives nothing and moves past one byte. The
/// caller keeps `position < text.size()`.
std::optional<char32_t> nextScalar(std::string_view text, std::size_t& position) noexcept;

/// Appends the UTF-8 form of `scalar` (a valid Unicode scalar value).
void appendUTF8(std::string& out, char32_t scalar);

/// The canonical composition (NFC) of `text`. Malformed UTF-8 is read as
/// U+FFFD.
std::string nfc(std::string_view text);

/// Full Unicode case mapping in the root locale ("ß" upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

/// Equality under canonical equivalence.
bool textEqual(std::string_view a, std::string_view b);
/// Both absent, or both present and equal.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
/// Element by element.
bool textListEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);

/// Orders texts by the Unicode scalars of their canonical compositions;
/// canonically equivalent texts compare equal. For ASCII this is byte order.
int compareText(std::string_view a, std::string_view b);

} // namespace vesk::documents
