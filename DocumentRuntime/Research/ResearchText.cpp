#include "DocumentRuntime/Research/ResearchText.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vesk::documents::researchtext {

namespace {

bool allowedScalar(char32_t scalar) { return scalar >= 0x20 || scalar == 0x09 || scalar == 0x0A || scalar == 0x0D; }

bool isNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

/// A fresh formatter of `pattern` in the POSIX locale and UTC, strict.
std::unique_ptr<icu::SimpleDateFormat> utcFormatter(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern, -1, US_INV),
                                                          icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    format->setTimeZone(*icu::TimeZone::getGMT());
    format->setLenient(false);
    return format;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string decimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // The shortest round-trip digits, as d.ddd e±x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t e = text.find('e');
    std::string digits(1, text.front());
    if (e > 1) digits += text.substr(2, e - 2);
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent > 15) {
        out += digits.front();
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        if (magnitude.size() < 2) out += "0";
        return out + magnitude;
    }
    if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto integerDigits = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= integerDigits) return out + digits + std::string(integerDigits - digits.size(), '0') + ".0";
    return out + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

std::string clean(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t offset = 0;
    while (offset < value.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(value, offset);
        offset += decoded.length;
        if (allowedScalar(decoded.scalar)) text::appendUTF8(out, decoded.scalar);
    }
    return out;
}

bool hasControlCharacter(std::string_view value) {
    std::size_t offset = 0;
    while (offset < value.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(value, offset);
        offset += decoded.length;
        if (!allowedScalar(decoded.scalar)) return true;
    }
    return false;
}

bool validIdentifier(std::string_view value) {
    if (value.empty() || value.size() > 160) return false;
    for (const char c : value) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

bool validDate(std::string_view value) {
    if (text::characterCount(value) != 10) return false;
    const auto format = utcFormatter("yyyy-MM-dd");
    if (!format) return false;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    icu::ParsePosition position(0);
    const UDate date = format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return false;
    icu::UnicodeString formatted;
    format->format(date, formatted);
    return formatted == input;
}

std::string utcText(Date date) {
    const auto format = utcFormatter("yyyy-MM-dd'T'HH:mm:ss'Z'");
    if (!format) return {};
    icu::UnicodeString formatted;
    format->format(std::floor(date.timeIntervalSince1970()) * 1000.0, formatted);
    return utf8(formatted);
}

std::vector<std::string> newlineSeparatedLines(std::string_view value) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < value.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(value, offset);
        const std::size_t next = offset + decoded.length;
        if (!isNewline(decoded.scalar)) {
            offset = next;
            continue;
        }
        lines.emplace_back(value.substr(start, offset - start));
        offset = (decoded.scalar == U'\r' && next < value.size() && value[next] == '\n') ? next + 1 : next;
        start = offset;
    }
    lines.emplace_back(value.substr(start));
    return lines;
}

std::size_t wordCount(std::string_view value) {
    std::size_t words = 0;
    bool inWord = false;
    std::size_t offset = 0;
    while (offset < value.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(value, offset);
        offset += decoded.length;
        const bool space = text::isWhitespaceOrNewline(decoded.scalar);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

} // namespace vesk::documents::researchtext
