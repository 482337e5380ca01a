#include "VeskKit/Policies/Classifiers/RegionDisplayName.h"

#include "Base/Text/Unicode.h"

#include <unicode/uloc.h>

#include <string>

namespace vesk::kit {

std::optional<std::string> regionDisplayName(std::string_view alpha2Code, std::string_view localeIdentifier) {
    // A locale identifier with an empty language and the region alone.
    const std::string regionLocale = "_" + std::string(alpha2Code);
    const std::string displayLocale(localeIdentifier);

    std::u16string buffer(64, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayCountry(regionLocale.c_str(), displayLocale.c_str(), buffer.data(),
                                                      static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            buffer.assign(static_cast<std::size_t>(length) + 1, u'\0');
            continue;
        }
        // U_USING_DEFAULT_WARNING: no data at all, ICU copied the code.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) {
            return std::nullopt;
        }
        return text::toUTF8(std::u16string_view(buffer.data(), static_cast<std::size_t>(length)));
    }
    return std::nullopt;
}

} // namespace vesk::kit
