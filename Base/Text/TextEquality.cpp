#include "Base/Text/TextEquality.h"

#include <functional>

#include "Base/Text/Normalization.h"

namespace vesk::text {

bool textEqual(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

std::size_t textHash(const std::optional<std::string>& value) {
    return value ? std::hash<std::string>{}(text::normalized(*value)) : 0x2545f491u;
}

} // namespace vesk::text
