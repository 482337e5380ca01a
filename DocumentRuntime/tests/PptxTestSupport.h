#pragma once

// Tables and read-back helpers shared by the engine, presentation and chart tests.

#include "DocumentRuntime/Archive/BoundedZIP.h"
#include "DocumentRuntime/Cells/CellAddress.h"
#include "DocumentRuntime/Package/OOXML.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"

#include <string>
#include <vector>

namespace vesk::documents::testing {

/// A table of `rows` body rows under headers "H0", "H1", ...; every cell
/// the number r * 10 + c without a format, a valid table for the engine.
inline SourceTable deckTable(std::size_t columns, std::size_t rows) {
    SourceTable table;
    table.sourceName = "Budget.xlsx";
    table.sourceSHA256 = std::string(64, 'b');
    table.sheetName = "Data";
    table.selectedRange = "A1:" + CellAddress(static_cast<int>(columns), static_cast<int>(rows + 1)).name();
    for (std::size_t c = 0; c < columns; ++c) table.columns.push_back("H" + std::to_string(c));
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<SourceCell> row;
        for (std::size_t c = 0; c < columns; ++c) {
            row.emplace_back(CellAddress(static_cast<int>(c + 1), static_cast<int>(r + 2)).name(),
                             SourceCellValue::number(std::to_string(r * 10 + c)), std::nullopt, false, std::nullopt,
                             false);
        }
        table.rows.push_back(std::move(row));
    }
    table.warnings = {"Source is the saved file snapshot."};
    return table;
}

inline std::string partText(const BoundedZIP::Parts& parts, const std::string& name) {
    const auto& bytes = parts.at(name);
    return std::string(bytes.begin(), bytes.end());
}

/// Every element below `node` (itself excluded) with this local name, in
/// document order.
inline void collect(const XMLNode& node, std::string_view name, std::vector<const XMLNode*>& out) {
    for (const XMLNode& child : node.children) {
        if (child.name == name) out.push_back(&child);
        collect(child, name, out);
    }
}

inline std::vector<const XMLNode*> below(const XMLNode& node, std::string_view name) {
    std::vector<const XMLNode*> out;
    collect(node, name, out);
    return out;
}

} // namespace vesk::documents::testing
