#pragma once

// The closed family of number-format codes that the document engine
// interprets: plain or grouped integers, up to 12 decimals, percentages, and
// one currency symbol or unit before or after the number. Rendering is fixed
// and locale-independent ("." decimal point, "," groups), and works on the
// decimal text a workbook stores, never through a binary double, so that
// 2.355 through "0.0#" gives "2.36" on every machine.
//
// It lives beside the table records because `SourceCell::displayText`
// renders through it.

#include <optional>
#include <string>
#include <string_view>

namespace vesk::documents::DocumentNumberFormat {

/// One recognised format code.
struct Numeric {
    /// Decimals always shown (the "0"s after the decimal point).
    int minimumFractionDigits = 0;
    /// Decimals shown at most (the "0"s and "#"s after the decimal point).
    int maximumFractionDigits = 0;
    /// Thousands are separated by ",".
    bool grouped = false;
    /// The value is shown times 100, followed by "%".
    bool percent = false;
    /// Text before the number, for example "$" or "kr ".
    std::string prefix;
    /// Text after the number and any "%", for example " kr".
    std::string suffix;

    bool operator==(const Numeric&) const = default;

    /// The stored number `value` (decimal text such as "1234.5" or
    /// "1.0000000000000001E-3") as a person sees it through this format,
    /// rounded half to even at the last shown decimal. A text that is not a
    /// decimal number comes back unchanged.
    std::string render(std::string_view value) const;
};

/// The format described by `code`, or nothing when the code is outside the
/// family (General, scientific, sections, colours, text, more than 12
/// decimals, a percentage with a symbol, ...).
std::optional<Numeric> numeric(std::string_view code);

} // namespace vesk::documents::DocumentNumberFormat
