#pragma once

#include <string>
#include <string_view>

namespace vesk::text {

// Case mapping and folding, full Unicode rules (one character may map to
// several: "ß" upper-cases to "SS"). A locale is an ICU/BCP 47 name such as
// "nb", "nb_NO", "tr" or "en_US_POSIX"; the empty name is the root locale.
// Locales only change the result where Unicode has language rules (Turkish and
// Azeri dotted/dotless i, Lithuanian dot above, Greek upper-casing); an unknown
// name behaves as root.

/// Lower case under the root locale (the other platform's `lowercased()`).
std::string lowercased(std::string_view text);
/// Lower case under a named locale (`lowercased(with:)`).
std::string lowercased(std::string_view text, std::string_view locale);

/// Upper case under the root locale / a named locale.
std::string uppercased(std::string_view text);
std::string uppercased(std::string_view text, std::string_view locale);

/// Options of `folding`, combinable with `|`.
enum class FoldingOptions : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,      ///< full Unicode case folding ("ß" -> "ss", "Å" -> "å")
    diacriticInsensitive = 1u << 1, ///< remove nonspacing marks after canonical decomposition
};

constexpr FoldingOptions operator|(FoldingOptions a, FoldingOptions b) {
    return static_cast<FoldingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool contains(FoldingOptions set, FoldingOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

/// Case- and/or diacritic-insensitive folding under a locale, the form in
/// which texts are compared loosely:
///   1. case fold when asked (Turkic i rules for "tr" and "az", default rules
///      for every other locale, so "nb" folds like root);
///   2. when diacritic-insensitive: decompose canonically (NFD) and drop every
///      nonspacing mark (general category Mn), so "å" -> "a", "é" -> "e",
///      "ü" -> "u";
///   3. recompose (NFC).
/// Letters that are base letters in their own right and have no canonical
/// decomposition are kept as they are: "ø", "æ", "ß" (diacritic step),
/// "đ", "ł". Callers that want "ø" -> "o" or "æ" -> "ae" apply that step
/// themselves. Example under "nb": "Ærø-Søndergård" folds (case and
/// diacritics) to "ærø-søndergard"; "ÅSE" to "ase".
std::string folding(std::string_view text, FoldingOptions options, std::string_view locale);

} // namespace vesk::text
