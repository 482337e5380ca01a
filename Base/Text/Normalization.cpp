#include "Base/Text/Normalization.h"

#include "Base/Text/IcuSupport.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

namespace vesk::text {

namespace {

const icu::Normalizer2& normalizer(NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = nullptr;
    switch (form) {
    case NormalizationForm::nfc: n = icu::Normalizer2::getNFCInstance(status); break;
    case NormalizationForm::nfd: n = icu::Normalizer2::getNFDInstance(status); break;
    case NormalizationForm::nfkc: n = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalizationForm::nfkd: n = icu::Normalizer2::getNFKDInstance(status); break;
    }
    detail::check(status, "loading normalisation data");
    return *n;
}

} // namespace

std::string normalized(std::string_view text, NormalizationForm form) {
    std::optional<std::string> storage;
    const std::string_view input = detail::wellFormed(text, storage);
    const icu::Normalizer2& n = normalizer(form);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(input.data(), static_cast<int32_t>(input.size()));
    if (n.isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(input);
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(input.size() + input.size() / 8);
    icu::StringByteSink<std::string> sink(&out);
    n.normalizeUTF8(0, piece, sink, nullptr, status);
    detail::check(status, "normalising text");
    return out;
}

bool isNFC(std::string_view text) {
    if (!isValidUTF8(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = normalizer(NormalizationForm::nfc)
                         .isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
    detail::check(status, "checking normalisation");
    return yes;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return normalized(a) == normalized(b);
}

} // namespace vesk::text
