#include "Base/Text/Whitespace.h"

#include "Base/Text/Unicode.h"

namespace vesk::text {

namespace {

// General category Zs, fixed since Unicode 6.3 (U+180E left it then).
bool isSpaceSeparator(char32_t c) noexcept {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

template <typename Predicate>
std::string trimming(std::string_view text, Predicate inSet) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedScalar d = decodeScalar(text, begin);
        if (!inSet(d.scalar)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousScalarStart(text, end);
        if (!inSet(decodeScalar(text, start).scalar)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace

bool isWhitespace(char32_t scalar) noexcept { return scalar == 0x09 || isSpaceSeparator(scalar); }

bool isWhitespaceOrNewline(char32_t scalar) noexcept {
    return isWhitespace(scalar) || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

std::string trimmingWhitespace(std::string_view text) { return trimming(text, isWhitespace); }

std::string trimmingWhitespaceAndNewlines(std::string_view text) { return trimming(text, isWhitespaceOrNewline); }

bool isBlank(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedScalar d = decodeScalar(text, i);
        if (!isWhitespaceOrNewline(d.scalar)) return false;
        i += d.length;
    }
    return true;
}

} // namespace vesk::text
