#pragma once

#include "Base/Core/Error.h"

#include <string>

namespace vesk::text {

/// Raised only when ICU itself fails for a reason that is not the caller's
/// text (out of memory, missing data). Text helpers never throw for odd input:
/// ill-formed UTF-8 is repaired (see Unicode.h) and unknown locale names fall
/// back to the root locale's rules. `code()` is "icu_failure".
class TextError : public vesk::Error {
public:
    explicit TextError(const std::string& message) : vesk::Error("icu_failure", message) {}
};

} // namespace vesk::text
