#include "VeskKit/TaskAuthority/TextEquality.h"

#include <functional>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace vesk::kit {

namespace {

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

} // namespace

bool textEqual(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || textEqual(*a, *b);
}

std::size_t textHash(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(nfc(*text)) : 0x2545f491u;
}

} // namespace vesk::kit
