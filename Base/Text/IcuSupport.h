#pragma once

// Internal to Base/Text: small bridges between std::string and ICU.

#include "Base/Text/TextError.h"
#include "Base/Text/Unicode.h"

#include <unicode/utypes.h>

#include <optional>
#include <string>
#include <string_view>

namespace vesk::text::detail {

/// Throws TextError when ICU reported a failure.
inline void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw TextError(std::string(what) + " failed: " + u_errorName(status));
}

/// Well-formed input for ICU calls that would otherwise copy ill-formed bytes
/// through: a view of the original when it is valid, else of a repaired copy
/// kept in `storage`.
inline std::string_view wellFormed(std::string_view text, std::optional<std::string>& storage) {
    if (isValidUTF8(text)) return text;
    storage = validUTF8(text);
    return *storage;
}

} // namespace vesk::text::detail
