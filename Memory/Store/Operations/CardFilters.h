#pragma once

// The optional card filters of the searches over cards: the occurrence range
// and the card types, appended to a statement on the unaliased `cards`.

#include "Memory/SQLite/DatabaseValue.h"
#include "Memory/Store/MemoryStoreTypes.h"
#include "VeskKit/Records/Card.h"
#include "Memory/Store/Operations/StatementText.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk::memory {

/// Appends " AND cards.occurred_at BETWEEN ? AND ?" for a range and
/// " AND cards.type IN (...)" for a non-empty type list, with their values.
inline void appendCardFilters(std::string& sql, StatementArguments& arguments, const std::optional<ClosedRange>& range,
                              const std::optional<std::vector<kit::CardType>>& types) {
    if (range) {
        sql += " AND cards.occurred_at BETWEEN ? AND ?";
        arguments.emplace_back(range->lowerBound);
        arguments.emplace_back(range->upperBound);
    }
    if (types && !types->empty()) {
        sql += " AND cards.type IN (" + placeholders(types->size()) + ")";
        for (kit::CardType type : *types) arguments.emplace_back(std::string(toString(type)));
    }
}

} // namespace vesk::memory
