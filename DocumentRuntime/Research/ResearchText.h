#pragma once

// Text rules shared by the research deliverables: the decimal text of a
// number, control-character cleaning, identifiers, calendar dates, UTC
// instants, line splitting and word counts. All are pure functions.

#include "Base/Time/Date.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents::researchtext {

/// The shortest decimal text that reads back as the same double. Whole
/// numbers keep one fractional digit (2024 gives "2024.0"); magnitudes below
/// 1e-4 or of 1e16 and above use an exponent ("1e-05", "1.5e+16"). Infinities
/// and NaN give "inf", "-inf" and "nan" (validated content never holds them).
std::string decimalText(double value);

/// The text without Unicode scalars below U+0020 other than tab, line feed
/// and carriage return; everything else (U+007F included) is kept.
/// Ill-formed UTF-8 reads as U+FFFD.
std::string clean(std::string_view text);

/// Whether the text holds a scalar below U+0020 other than tab, line feed
/// and carriage return.
bool hasControlCharacter(std::string_view text);

/// A cited source or dataset identifier: 1 to 160 UTF-8 bytes of ASCII
/// letters, digits, "-", "." and "_".
bool validIdentifier(std::string_view text);

/// Exactly 10 characters that parse as yyyy-MM-dd (POSIX locale, UTC, strict)
/// and format back to the same text: a real calendar day with zero-padded
/// month and day.
bool validDate(std::string_view text);

/// The instant in the internet date-time form in UTC with whole seconds and
/// a trailing Z ("2025-03-04T05:06:07Z"); fractions of a second are dropped.
std::string utcText(Date date);

/// The text split at every newline character (line feed, vertical tab, form
/// feed, carriage return, NEL, U+2028, U+2029; a carriage return directly
/// followed by a line feed is one newline). Empty lines are kept, so a text
/// ending in a newline ends with an empty line; an empty text is one empty
/// line.
std::vector<std::string> newlineSeparatedLines(std::string_view text);

/// The number of runs of characters that are not white space or newlines.
std::size_t wordCount(std::string_view text);

/// `items` joined with `separator`.
std::string joined(const std::vector<std::string>& items, std::string_view separator);

} // namespace vesk::documents::researchtext
