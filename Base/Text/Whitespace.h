#pragma once

#include <string>
#include <string_view>

namespace vesk::text {

// The two white-space sets of the other platform, trimmed scalar by scalar
// (a combining mark left at the edge after trimming stays).
//
// whitespace            = general category Zs plus TAB (U+0009): the
//                         platform's `.whitespaces`.
// whitespaceAndNewlines = Unicode White_Space: the above plus LF, VT, FF, CR
//                         (U+000A..U+000D), NEL (U+0085), LINE SEPARATOR
//                         (U+2028) and PARAGRAPH SEPARATOR (U+2029): the
//                         platform's `.whitespacesAndNewlines`.

bool isWhitespace(char32_t scalar) noexcept;
bool isWhitespaceOrNewline(char32_t scalar) noexcept;

/// The text without leading and trailing scalars of the set.
std::string trimmingWhitespace(std::string_view text);
std::string trimmingWhitespaceAndNewlines(std::string_view text);

/// True when the text is empty or holds only white space and newlines.
bool isBlank(std::string_view text) noexcept;

} // namespace vesk::text
