#include "DocumentWorkerProtocol/Tables/DocumentNumberFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::documents::DocumentNumberFormat {

namespace {

/// Symbols recognised around a code, in the order they are tried.
constexpr std::array<std::string_view, 8> kSymbols = {"$", "€", "£", "kr", "NOK", "USD", "EUR", "GBP"};

/// The most decimals a code may ask for.
constexpr std::size_t kMaximumDecimals = 12;

/// Numbers whose integer part would need more digits than this are not
/// rendered (the text comes back unchanged): no stored double comes near it,
/// and it keeps a crafted exponent from asking for an enormous text.
constexpr std::int64_t kMaximumIntegerDigits = 400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether `core` matches, as a whole, ^(?:0|#,##0)(?:\.[0#]{1,12})?%?$.
bool matchesCore(std::string_view core) {
    std::size_t position = 0;
    if (core.starts_with("0")) {
        position = 1;
    } else if (core.starts_with("#,##0")) {
        position = 5;
    } else {
        return false;
    }
    if (position < core.size() && core[position] == '.') {
        ++position;
        std::size_t decimals = 0;
        while (position < core.size() && (core[position] == '0' || core[position] == '#')) {
            ++position;
            ++decimals;
        }
        if (decimals < 1 || decimals > kMaximumDecimals) return false;
    }
    if (position < core.size() && core[position] == '%') ++position;
    return position == core.size();
}

/// An exact decimal: (-1)^negative × digits × 10^exponent, `digits` without
/// leading zeros (empty for zero).
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

/// Reads [+-]?(digits(.digits*)?|.digits)([eE][+-]?digits)? as a whole, the
/// decimal forms that workbooks store. Anything else gives nothing.
std::optional<Decimal> parseDecimal(std::string_view text) {
    Decimal result;
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        result.negative = text[position] == '-';
        ++position;
    }
    std::string mantissa;
    std::int64_t fractionDigits = 0;
    std::size_t integerDigits = 0;
    while (position < text.size() && isDigit(text[position])) {
        mantissa.push_back(text[position++]);
        ++integerDigits;
    }
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && isDigit(text[position])) {
            mantissa.push_back(text[position++]);
            ++fractionDigits;
        }
        if (integerDigits == 0 && fractionDigits == 0) return std::nullopt;
    } else if (integerDigits == 0) {
        return std::nullopt;
    }
    std::int64_t exponent = 0;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        bool exponentNegative = false;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            exponentNegative = text[position] == '-';
            ++position;
        }
        if (position == text.size()) return std::nullopt;
        while (position < text.size() && isDigit(text[position])) {
            // Saturate: anything this large is refused or rounds to zero below.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[position] - '0');
            ++position;
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (position != text.size()) return std::nullopt;

    const std::size_t firstSignificant = mantissa.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        // Zero, whatever its sign or exponent.
        return Decimal{};
    }
    result.digits = mantissa.substr(firstSignificant);
    result.exponent = exponent - fractionDigits;
    if (result.exponent + static_cast<std::int64_t>(result.digits.size()) > kMaximumIntegerDigits) {
        return std::nullopt;
    }
    return result;
}

/// The digits of round-half-to-even(value × 10^scale) for a non-negative
/// value, without leading zeros ("" for zero).
std::string roundedUnits(const Decimal& value, std::int64_t scale) {
    const std::int64_t shift = value.exponent + scale;
    if (shift >= 0) {
        return value.digits + std::string(static_cast<std::size_t>(shift), '0');
    }
    const std::int64_t dropped = -shift;
    const auto length = static_cast<std::int64_t>(value.digits.size());
    if (dropped > length) return {};  // below a tenth of a unit: rounds to zero

    std::string kept = value.digits.substr(0, static_cast<std::size_t>(length - dropped));
    const std::string_view rest = std::string_view(value.digits).substr(kept.size());
    // Compare the dropped part with one half: its first digit against 5, then
    // whether anything non-zero follows.
    bool roundUp = false;
    if (rest[0] > '5') {
        roundUp = true;
    } else if (rest[0] == '5') {
        const bool aboveHalf = rest.substr(1).find_first_not_of('0') != std::string_view::npos;
        const bool keptIsOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
        roundUp = aboveHalf || keptIsOdd;
    }
    if (roundUp) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    const std::size_t firstSignificant = kept.find_first_not_of('0');
    return firstSignificant == std::string::npos ? std::string{} : kept.substr(firstSignificant);
}

std::string groupThousands(const std::string& integer) {
    std::string out;
    out.reserve(integer.size() + integer.size() / 3);
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(integer[i]);
    }
    return out;
}

} // namespace

std::optional<Numeric> numeric(std::string_view code) {
    Numeric format;
    std::string rest(code);
    for (const std::string_view symbol : kSymbols) {
        const std::string quoted = "\"" + std::string(symbol) + "\"";
        for (const std::string_view form : {symbol, std::string_view(quoted)}) {
            if (rest.starts_with(form)) {
                rest.erase(0, form.size());
                if (rest.starts_with(" ")) {
                    format.prefix = std::string(symbol) + " ";
                    rest.erase(0, 1);
                } else {
                    format.prefix = std::string(symbol);
                }
            } else if (rest.ends_with(form)) {
                rest.erase(rest.size() - form.size());
                if (rest.ends_with(" ")) {
                    format.suffix = " " + std::string(symbol);
                    rest.pop_back();
                } else {
                    format.suffix = std::string(symbol);
                }
            }
        }
    }
    if (!matchesCore(rest)) return std::nullopt;
    const bool percent = rest.ends_with("%");
    if (percent && (!format.prefix.empty() || !format.suffix.empty())) return std::nullopt;

    const std::size_t point = rest.find('.');
    if (point != std::string::npos) {
        for (const char c : std::string_view(rest).substr(point + 1)) {
            if (c == '0') ++format.minimumFractionDigits;
            if (c == '0' || c == '#') ++format.maximumFractionDigits;
        }
    }
    format.grouped = rest.find(',') != std::string::npos;
    format.percent = percent;
    return format;
}

std::string Numeric::render(std::string_view value) const {
    std::optional<Decimal> number = parseDecimal(value);
    if (!number) return std::string(value);
    if (percent && !number->digits.empty()) number->exponent += 2;

    const std::int64_t scale = maximumFractionDigits;
    std::string units = roundedUnits(*number, scale);
    // At least one integer digit and all `scale` decimals.
    if (units.size() < static_cast<std::size_t>(scale) + 1) {
        units.insert(0, static_cast<std::size_t>(scale) + 1 - units.size(), '0');
    }
    std::string integer = units.substr(0, units.size() - static_cast<std::size_t>(scale));
    std::string fraction = units.substr(integer.size());
    while (fraction.size() > static_cast<std::size_t>(minimumFractionDigits) && fraction.back() == '0') {
        fraction.pop_back();
    }

    std::string out = prefix;
    // A negative value keeps its sign even when it rounds to zero, as the
    // platform's decimal formatter shows it ("-0.00").
    if (number->negative) out.push_back('-');
    out += grouped ? groupThousands(integer) : integer;
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    if (percent) out.push_back('%');
    out += suffix;
    return out;
}

} // namespace vesk::documents::DocumentNumberFormat
