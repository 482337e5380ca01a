#pragma once

// Text comparison of the document records: two texts are equal when they
// are canonically equivalent (precomposed and decomposed "å" are one text),
// as the records' contract asks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::documents {

/// Equality under canonical equivalence.
bool textEqual(std::string_view a, std::string_view b);
/// Both absent, or both present and equal.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
/// Element by element.
bool textListEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);

/// Orders texts by the Unicode scalars of their canonical compositions (-1,
/// 0 or 1); canonically equivalent texts compare equal. For ASCII this is
/// byte order.
int compareText(std::string_view a, std::string_view b);

} // namespace vesk::documents
