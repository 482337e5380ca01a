#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vesk::documents {

/// A spreadsheet cell reference: 1-based column (1 is A, 16,384 is XFD) and
/// 1-based row (up to 1,048,576). Ordered row by row, then by column.
struct CellAddress {
    static constexpr int kMaximumColumn = 16'384;
    static constexpr int kMaximumRow = 1'048'576;

    int column = 1;
    int row = 1;

    constexpr CellAddress() = default;
    constexpr CellAddress(int column, int row) : column(column), row(row) {}

    /// Parses an A1 reference such as "B12", "b12" or "$B$12" ("$" anchors
    /// are ignored). Throws DocumentError::invalidSelection with
    /// "cell address bounds" (empty, no letters, no row, column or row out of
    /// the grid, a row of more than 7 digits) or "cell address" (any
    /// character other than letters and digits, or a letter after a digit).
    static CellAddress parse(std::string_view reference);

    /// The A1 text: column letters, then the row ("AB3"). A column of 0 or
    /// less gives no letters.
    std::string name() const;

    friend constexpr bool operator==(const CellAddress&, const CellAddress&) = default;
    friend constexpr std::strong_ordering operator<=>(const CellAddress& a, const CellAddress& b) {
        if (auto byRow = a.row <=> b.row; byRow != 0) return byRow;
        return a.column <=> b.column;
    }
};

/// The letters of a 1-based column number ("A", "Z", "AA", "XFD"); empty for
/// 0 or less.
std::string columnLetters(int column);

} // namespace vesk::documents

template <>
struct std::hash<vesk::documents::CellAddress> {
    std::size_t operator()(const vesk::documents::CellAddress& address) const noexcept {
        // Column, then row.
        const std::size_t h = std::hash<int>{}(address.column);
        return h ^ (std::hash<int>{}(address.row) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
