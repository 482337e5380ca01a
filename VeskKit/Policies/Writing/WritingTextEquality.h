#pragma once

// Field comparisons of the writing records: texts are equal when they are the
// same Unicode text (canonically equivalent spellings count as equal), lists
// when they hold equal texts in the same order. Internal to the writing
// records.

#include "Base/Text/TextEquality.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::kit::writing_detail {

inline bool same(const std::string& a, const std::string& b) { return text::textEqual(a, b); }

inline bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return text::optionalTextEqual(a, b);
}

inline bool same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!text::textEqual(a[i], b[i])) return false;
    }
    return true;
}

template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

} // namespace vesk::kit::writing_detail
