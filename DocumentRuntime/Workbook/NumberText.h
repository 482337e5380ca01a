#pragma once

// Locale-independent readings of the number texts found in packages and
// tables. Nothing here depends on the process's locale, which in the worker
// may not even exist.

#include <optional>
#include <string_view>

namespace vesk::documents::numbertext {

/// An optional "+" or "-" followed by one or more ASCII digits, in range of
/// a signed 64-bit integer; nothing otherwise.
std::optional<long long> decimalInteger(std::string_view text);

/// Whether `text` matches ^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$ as a
/// whole.
bool matchesDecimalPattern(std::string_view text);

/// The text read as a double in the POSIX locale (no exceptions for
/// overflow: 1e400 gives infinity). Nothing when the text is not a decimal
/// number by the pattern above.
std::optional<double> decimalValue(std::string_view text);

/// At most 64 characters, the decimal pattern, and finite as a double.
bool validNumber(std::string_view text);

} // namespace vesk::documents::numbertext
