#pragma once

#include "DocumentRuntime/Cells/CellAddress.h"

#include <string_view>

namespace vesk::documents {

/// A rectangle of cells: `first` is the top-left cell, `last` the
/// bottom-right one (its row and column each at least those of `first`).
struct CellRange {
    CellAddress first;
    CellAddress last;

    constexpr CellRange() = default;
    constexpr CellRange(CellAddress first, CellAddress last) : first(first), last(last) {}

    /// Parses "A1:D20" or a single cell "C3" (both corners the same).
    /// Throws DocumentError::invalidSelection: "use one rectangular A1 range"
    /// for more than one ":", the address errors of either corner (an empty
    /// corner is "cell address bounds"), and "reversed range" when the second
    /// corner lies above or left of the first.
    static CellRange parse(std::string_view text);

    friend constexpr bool operator==(const CellRange&, const CellRange&) = default;
};

} // namespace vesk::documents
