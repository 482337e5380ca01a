#include "DocumentRuntime/Workbook/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace vesk::documents::numbertext {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t posixLocale() {
    // newlocale for "C" reads no files, so this is safe inside the worker's
    // confinement too; made once and kept for the process's life.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<long long> decimalInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    unsigned long long magnitude = 0;
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    }
    return static_cast<long long>(magnitude);
}

bool matchesDecimalPattern(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t integerDigits = 0;
    while (i < n && isDigit(text[i])) ++i, ++integerDigits;
    std::size_t fractionDigits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++fractionDigits;
    }
    if (integerDigits == 0 && fractionDigits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == n;
}

std::optional<double> decimalValue(std::string_view text) {
    if (!matchesDecimalPattern(text)) return std::nullopt;
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, posixLocale());
}

bool validNumber(std::string_view text) {
    // The pattern admits ASCII only, so bytes and characters agree here.
    if (text.size() > 64) return false;
    const auto value = decimalValue(text);
    return value && std::isfinite(*value);
}

} // namespace vesk::documents::numbertext
