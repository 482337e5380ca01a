#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

/// Rough token arithmetic with which prompt builders fit text into token
/// budgets without a tokenizer: about four characters per token. Characters
/// are user-perceived characters (grapheme clusters); a character is never
/// split. Stateless; callable from any thread.
namespace TokenEstimator {

/// The marker that shows where `trimMiddleOut` cut: "\n[…trimmed…]\n"
/// (13 characters).
inline constexpr std::string_view kTrimMarker = "\n[\u2026trimmed\u2026]\n";

/// Estimated tokens of the text: 1 below four characters (the empty text
/// included), else the character count divided by 4, rounded down.
std::int64_t estimate(std::string_view text);

/// The text fitted into `toTokens` tokens, at most 4 × toTokens characters:
/// empty for a budget below 1; unchanged when its estimate is within the
/// budget; otherwise two thirds of the room from the beginning, the marker,
/// and the rest from the end (or just the beginning, without marker, when the
/// room is 13 characters or less).
std::string trimMiddleOut(std::string_view text, std::int64_t toTokens);

} // namespace TokenEstimator

} // namespace vesk
