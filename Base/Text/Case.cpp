#include "Base/Text/Case.h"

#include "Base/Text/IcuSupport.h"
#include "Base/Text/Normalization.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace vesk::text {

namespace {

enum class Mapping { lower, upper };

std::string mapCase(std::string_view text, std::string_view locale, Mapping mapping) {
    std::optional<std::string> storage;
    const std::string_view input = detail::wellFormed(text, storage);
    const std::string localeName(locale);
    // ICU reads the language from the locale name; "" is root.
    const char* id = localeName.empty() ? "" : localeName.c_str();
    std::string out;
    out.reserve(input.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(input.data(), static_cast<int32_t>(input.size()));
    if (mapping == Mapping::lower)
        icu::CaseMap::utf8ToLower(id, 0, piece, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToUpper(id, 0, piece, sink, nullptr, status);
    detail::check(status, "case mapping");
    return out;
}

bool usesTurkicI(std::string_view locale) {
    if (locale.empty()) return false;
    const icu::Locale loc(std::string(locale).c_str());
    const std::string_view language = loc.getLanguage();
    return language == "tr" || language == "az";
}

} // namespace

std::string lowercased(std::string_view text) { return mapCase(text, {}, Mapping::lower); }
std::string lowercased(std::string_view text, std::string_view locale) { return mapCase(text, locale, Mapping::lower); }
std::string uppercased(std::string_view text) { return mapCase(text, {}, Mapping::upper); }
std::string uppercased(std::string_view text, std::string_view locale) { return mapCase(text, locale, Mapping::upper); }

std::string folding(std::string_view text, FoldingOptions options, std::string_view locale) {
    std::optional<std::string> storage;
    std::string current(detail::wellFormed(text, storage));

    if (contains(options, FoldingOptions::caseInsensitive)) {
        std::string folded;
        folded.reserve(current.size());
        icu::StringByteSink<std::string> sink(&folded);
        UErrorCode status = U_ZERO_ERROR;
        const uint32_t rules = usesTurkicI(locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
        icu::CaseMap::utf8Fold(rules, icu::StringPiece(current.data(), static_cast<int32_t>(current.size())), sink,
                               nullptr, status);
        detail::check(status, "case folding");
        current = std::move(folded);
    }

    if (contains(options, FoldingOptions::diacriticInsensitive)) {
        const std::string decomposed = normalized(current, NormalizationForm::nfd);
        std::string stripped;
        stripped.reserve(decomposed.size());
        std::size_t i = 0;
        while (i < decomposed.size()) {
            const DecodedScalar d = decodeScalar(decomposed, i);
            if (u_charType(static_cast<UChar32>(d.scalar)) != U_NON_SPACING_MARK)
                stripped.append(decomposed, i, d.length);
            i += d.length;
        }
        current = std::move(stripped);
    }

    return normalized(current, NormalizationForm::nfc);
}

} // namespace vesk::text
