#pragma once

// Text equality of the task authority records: two strings are equal when
// they are the same Unicode text, so canonically equivalent spellings
// (precomposed and decomposed "å") count as equal. Hashes agree with it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::text {

bool textEqual(std::string_view a, std::string_view b);
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
std::size_t textHash(const std::optional<std::string>& text);

} // namespace vesk::text
