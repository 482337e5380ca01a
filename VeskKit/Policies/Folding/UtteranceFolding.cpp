#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

namespace vesk::kit::folding {

namespace {

constexpr std::string_view kClassifierLocale = "en_US_POSIX";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t hit = text.find(from, start);
        if (hit == std::string::npos) {
            break;
        }
        out.append(text, start, hit - start);
        out.append(to);
        start = hit + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isWordScalar(char32_t scalar) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::string foldingCaseAndDiacritics(std::string_view text, std::string_view locale) {
    return text::folding(text, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive,
                         locale);
}

std::string replacingNorwegianLetters(std::string_view text) {
    std::string out = text::validUTF8(text);
    replaceAll(out, "\u00F8", "o");
    replaceAll(out, "\u00E6", "ae");
    return out;
}

std::string collapsingRunsOutsideAsciiAlphanumerics(std::string_view text) {
    // Every byte of a multi-byte UTF-8 sequence is >= 0x80, so working byte by
    // byte treats each non-ASCII character as outside, exactly as a scalar
    // walk would, and never splits a kept character.
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (const char c : text) {
        if (isAsciiAlphanumeric(c)) {
            out.push_back(c);
            inRun = false;
        } else if (!inRun) {
            out.push_back(' ');
            inRun = true;
        }
    }
    return out;
}

std::string joiningAlphanumericWords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSeparator = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeScalar(text, offset);
        if (isWordScalar(decoded.scalar)) {
            if (pendingSeparator && !out.empty()) {
                out.push_back(' ');
            }
            pendingSeparator = false;
            text::appendUTF8(out, decoded.scalar);
        } else {
            pendingSeparator = true;
        }
        offset += decoded.length;
    }
    return out;
}

std::string foldedUtterance(std::string_view text) {
    std::string folded = foldingCaseAndDiacritics(text, kClassifierLocale);
    folded = text::lowercased(folded);
    folded = replacingNorwegianLetters(folded);
    folded = collapsingRunsOutsideAsciiAlphanumerics(folded);
    return text::trimmingWhitespaceAndNewlines(folded);
}

} // namespace vesk::kit::folding
