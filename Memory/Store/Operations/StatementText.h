#pragma once

// Small helpers for the store's statements whose placeholder count depends
// on a list: the "?" list and its bound values.

#include "Memory/SQLite/DatabaseValue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::memory {

/// "?,?,?" with `count` placeholders (empty for 0).
inline std::string placeholders(std::size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += '?';
    }
    return out;
}

/// The texts as statement arguments, in order.
inline StatementArguments textArguments(const std::vector<std::string>& texts) {
    StatementArguments arguments;
    arguments.reserve(texts.size());
    for (const auto& text : texts) arguments.emplace_back(text);
    return arguments;
}

} // namespace vesk::memory
