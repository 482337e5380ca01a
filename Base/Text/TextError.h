#pragma once

#include "Base/Core/Error.h"

#include <string>
#include <string_view>
#include <utility>

namespace vesk::text {

/// The one case of TextError.
enum class TextErrorCase { icuFailure };

inline constexpr std::pair<TextErrorCase, std::string_view> kTextErrorCaseRaw[] = {
    {TextErrorCase::icuFailure, "icu_failure"},
};

constexpr std::string_view toString(TextErrorCase errorCase) { return rawCode(kTextErrorCaseRaw, errorCase); }

/// Raised only when ICU itself fails for a reason that is not the caller's
/// text (out of memory, missing data). Text helpers never throw for odd input:
/// ill-formed UTF-8 is repaired (see Unicode.h) and unknown locale names fall
/// back to the root locale's rules.
class TextError : public vesk::CaseError<TextErrorCase> {
public:
    explicit TextError(const std::string& message) : CaseError(Case::icuFailure, message) {}
};

} // namespace vesk::text
