#pragma once

#include <string>
#include <string_view>

namespace vesk::kit::folding {

/// The phrase-matching form of the router, the work-intent rules and the
/// public-product test:
///   1. fold case and diacritics under `locale` ("å" -> "a"; "ø", "æ" stay);
///   2. lower-case;
///   3. every run of characters that are neither letters nor numbers
///      ("[^\p{L}\p{N}]+") -> one space;
///   4. every run of white space -> one space;
///   5. trim white space and newlines.
/// Unlike `foldedUtterance`, letters outside a-z survive ("ø", "ß").
std::string foldedLetterDigitText(std::string_view text, std::string_view locale);

/// As above under the process's current locale.
std::string foldedLetterDigitText(std::string_view text);

/// True when `phrase` occurs in the folded text as a whole phrase: the text
/// equals it, starts with it and a space, ends with a space and it, or holds
/// it with a space on each side.
bool containsWholePhrase(std::string_view foldedText, std::string_view phrase);

} // namespace vesk::kit::folding
