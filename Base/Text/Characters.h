#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::text {

// User-perceived characters: ICU extended grapheme clusters of the text.
// "\r\n" is one character; a letter with its combining marks, an emoji with a
// skin-tone modifier, a ZWJ sequence (a family) and a regional-indicator pair
// (a flag) are each one character. No helper here ever splits a character.
// Counts and positions are in characters; byte offsets are UTF-8 offsets into
// the argument. All functions are thread-safe (per-thread ICU iterators).

/// Number of characters of the text.
std::size_t characterCount(std::string_view text);

/// Byte offset where the first `n` characters end (the text's size when it
/// has `n` characters or fewer).
std::size_t characterOffset(std::string_view text, std::size_t n);

/// Byte offset where the last `n` characters begin (0 when the text has `n`
/// characters or fewer).
std::size_t characterOffsetFromEnd(std::string_view text, std::size_t n);

/// The first / last `n` characters (the whole text when it is shorter).
std::string prefix(std::string_view text, std::size_t n);
std::string suffix(std::string_view text, std::size_t n);

/// The text without its first / last `n` characters (empty when it is shorter).
std::string dropFirst(std::string_view text, std::size_t n);
std::string dropLast(std::string_view text, std::size_t n);

/// The `count` characters starting at character `start`, clamped to the text.
std::string slice(std::string_view text, std::size_t start, std::size_t count);

/// Every character of the text in order, as views into `text` (valid as long
/// as the viewed bytes live).
std::vector<std::string_view> characters(std::string_view text);

/// Calls `visit` with each character in order (a view into `text`); stops
/// early when `visit` returns false.
void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit);

/// The longest prefix of whole characters that fits in `maxBytes` bytes.
std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes);

} // namespace vesk::text
