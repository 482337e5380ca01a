#pragma once

#include <string>
#include <string_view>

namespace vesk::kit::folding {

// Building blocks for the folded forms that the utterance classifiers and turn
// policies match their pattern banks against. Each classifier composes them in
// its own order; the order matters (for example "Æ" must be case folded before
// the "æ" step sees it), so callers state it rather than relying on one
// catch-all normaliser.
//
// All functions take UTF-8 (ill-formed bytes read as U+FFFD) and return
// well-formed UTF-8. They are pure and thread-safe.

/// Case- and diacritic-insensitive folding under a named locale ("å" -> "a",
/// "É" -> "e"); letters that are base letters of their own ("ø", "æ") stay.
std::string foldingCaseAndDiacritics(std::string_view text, std::string_view locale);

/// Every "ø" replaced by "o", then every "æ" by "ae" (plain text replacement;
/// upper-case "Ø" and "Æ" are left alone, so fold case first).
std::string replacingNorwegianLetters(std::string_view text);

/// Every run of characters outside a-z and 0-9 (ASCII) replaced by one space.
/// Capitals count as outside: lower-case first.
std::string collapsingRunsOutsideAsciiAlphanumerics(std::string_view text);

/// The words of the text joined by single spaces, where a word is a maximal
/// run of letters, marks and numbers (Unicode general categories L*, M*, N*)
/// and every other character separates words.
std::string joiningAlphanumericWords(std::string_view text);

/// The classifier fold used by the English/Norwegian utterance classifiers:
///   1. fold case and diacritics under "en_US_POSIX";
///   2. lower-case (root rules);
///   3. "ø" -> "o", then "æ" -> "ae";
///   4. every run outside a-z0-9 -> one space;
///   5. trim.
/// The result is words of a-z0-9 separated by single spaces (empty when the
/// text holds none), so its length in characters equals its length in bytes.
std::string foldedUtterance(std::string_view text);

} // namespace vesk::kit::folding
