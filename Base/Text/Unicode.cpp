#include "Base/Text/Unicode.h"

namespace vesk::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

inline unsigned char byteAt(std::string_view text, std::size_t i) noexcept {
    return static_cast<unsigned char>(text[i]);
}

inline bool isContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

inline std::size_t utf16Units(char32_t scalar) noexcept { return scalar > 0xFFFF ? 2 : 1; }

} // namespace

DecodedScalar decodeScalar(std::string_view text, std::size_t offset) noexcept {
    const std::size_t size = text.size();
    const unsigned char lead = byteAt(text, offset);
    if (lead < 0x80) return {lead, 1};

    // Well-formed sequences per the Unicode table of UTF-8 byte sequences: the
    // lead byte fixes the length and the range allowed for the second byte
    // (which rules out overlongs, surrogates and values above U+10FFFF).
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {kReplacement, 1};
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (offset + length >= size) return {kReplacement, length};
        const unsigned char b = byteAt(text, offset + length);
        const unsigned char min = k == 0 ? lo : 0x80;
        const unsigned char max = k == 0 ? hi : 0xBF;
        if (b < min || b > max) return {kReplacement, length};
        value = (value << 6) | (b & 0x3F);
        ++length;
    }
    return {value, length};
}

std::size_t previousScalarStart(std::string_view text, std::size_t offset) noexcept {
    if (offset == 0) return 0;
    if (byteAt(text, offset - 1) < 0x80) return offset - 1;
    std::size_t start = offset - 1;
    const std::size_t floor = offset >= 4 ? offset - 4 : 0;
    while (start > floor && isContinuation(byteAt(text, start))) --start;
    if (decodeScalar(text, start).length == offset - start) return start;
    return offset - 1;
}

void appendUTF8(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = kReplacement;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

bool isValidUTF8(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        if (byteAt(text, i) < 0x80) {
            ++i;
            continue;
        }
        const DecodedScalar d = decodeScalar(text, i);
        if (d.scalar == kReplacement && d.length != 3) return false;
        if (d.scalar == kReplacement && text.substr(i, 3) != "\xEF\xBF\xBD") return false;
        i += d.length;
    }
    return true;
}

std::string validUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedScalar d = decodeScalar(text, i);
        appendUTF8(out, d.scalar);
        i += d.length;
    }
    return out;
}

std::u16string toUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedScalar d = decodeScalar(text, i);
        if (d.scalar > 0xFFFF) {
            const char32_t v = d.scalar - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.scalar));
        }
        i += d.length;
    }
    return out;
}

std::string toUTF8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, u); // an unpaired surrogate becomes U+FFFD
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text) noexcept {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (byteAt(text, i) < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const DecodedScalar d = decodeScalar(text, i);
        units += utf16Units(d.scalar);
        i += d.length;
    }
    return units;
}

std::size_t utf16Offset(std::string_view text, std::size_t byteOffset) noexcept {
    if (byteOffset > text.size()) byteOffset = text.size();
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < byteOffset) {
        const DecodedScalar d = decodeScalar(text, i);
        if (i + d.length > byteOffset) break;
        units += utf16Units(d.scalar);
        i += d.length;
    }
    return units;
}

std::size_t byteOffset(std::string_view text, std::size_t utf16Offset) noexcept {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size() && units < utf16Offset) {
        const DecodedScalar d = decodeScalar(text, i);
        const std::size_t n = utf16Units(d.scalar);
        if (units + n > utf16Offset) break;
        units += n;
        i += d.length;
    }
    return i;
}

std::string truncatedToBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + decodeScalar(text, end).length;
        if (next > maxBytes) break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

} // namespace vesk::text
