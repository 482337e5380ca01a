#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::text {

// Encoding helpers. Every string in the system is UTF-8; UTF-16 appears only
// where a contract counts in UTF-16 units (offsets the other platform reports).
//
// Ill-formed UTF-8: every helper in vesk::text reads an ill-formed sequence as
// U+FFFD, one replacement per maximal ill-formed subpart (the Unicode
// recommendation, which ICU also follows). Helpers that return new text
// therefore return well-formed UTF-8; helpers that return byte offsets or
// slices of their argument keep pointing into the original bytes.

/// One decoded scalar and the number of bytes it took (at least 1 when
/// `offset < text.size()`). An ill-formed sequence decodes to U+FFFD with the
/// length of its maximal subpart.
struct DecodedScalar {
    char32_t scalar = 0;
    std::size_t length = 0;
};

/// Decodes the scalar starting at byte `offset` (which must be < text.size()).
DecodedScalar decodeScalar(std::string_view text, std::size_t offset) noexcept;

/// Byte offset of the start of the scalar that ends at `offset` (> 0), reading
/// backwards; consistent with `decodeScalar` on well-formed text and never
/// further back than 4 bytes.
std::size_t previousScalarStart(std::string_view text, std::size_t offset) noexcept;

/// Appends the UTF-8 form of `scalar` (U+FFFD for surrogates and values above U+10FFFF).
void appendUTF8(std::string& out, char32_t scalar);

/// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool isValidUTF8(std::string_view text) noexcept;

/// The text with each ill-formed subpart replaced by U+FFFD; a copy of the
/// input when it is already well-formed.
std::string validUTF8(std::string_view text);

/// UTF-8 -> UTF-16 and back. Ill-formed input (bytes, or unpaired surrogates
/// in UTF-16) becomes U+FFFD.
std::u16string toUTF16(std::string_view text);
std::string toUTF8(std::u16string_view text);

/// Number of UTF-16 code units of the text (what the other platform reports as
/// a string's UTF-16 count), without building the UTF-16 form.
std::size_t utf16Length(std::string_view text) noexcept;

/// The UTF-16 offset of the byte offset `byteOffset` (clamped to the text's
/// size; an offset inside a scalar counts as the start of that scalar).
std::size_t utf16Offset(std::string_view text, std::size_t byteOffset) noexcept;

/// The byte offset of the UTF-16 offset `utf16Offset` (clamped to the end; an
/// offset between the two halves of a surrogate pair maps to the start of that
/// scalar).
std::size_t byteOffset(std::string_view text, std::size_t utf16Offset) noexcept;

/// The longest prefix of the text that holds at most `maxBytes` bytes and does
/// not split a scalar. A cut can still split a user-perceived character (a
/// base letter from its accent); see `prefixFittingBytes` in Characters.h for
/// the variant that keeps whole characters.
std::string truncatedToBytes(std::string_view text, std::size_t maxBytes);

} // namespace vesk::text
