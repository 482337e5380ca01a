#pragma once

#include "Base/Json/Fields.h"
#include "DocumentWorkerProtocol/Tables/SourceCell.h"

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// A selected range of one worksheet, frozen with its provenance: the table
/// that Word and PowerPoint documents are made from. The record enforces
/// nothing; the workbook reader builds it with every row as wide as
/// `columns` and every address inside `selectedRange`, and the engine's
/// input checks refuse a table that breaks either.
struct SourceTable {
    /// The workbook's file name (last path component).
    std::string sourceName;
    /// SHA-256 of the workbook's bytes, 64 lower-case hexadecimal digits.
    std::string sourceSHA256;
    std::string sheetName;
    /// The range that was read, in A1 range notation.
    std::string selectedRange;
    /// One name per column, left to right.
    std::vector<std::string> columns;
    /// The data rows, top to bottom, each in column order.
    std::vector<std::vector<SourceCell>> rows;
    /// Provenance notes for the reader of the document.
    std::vector<std::string> warnings;
    /// Some header cell took its text from a saved formula result.
    bool headerUsesCachedFormulaValues = false;

    SourceTable() = default;
    SourceTable(std::string sourceName, std::string sourceSHA256, std::string sheetName, std::string selectedRange,
                std::vector<std::string> columns, std::vector<std::vector<SourceCell>> rows,
                std::vector<std::string> warnings, bool headerUsesCachedFormulaValues);

    /// Whether any part of the table (header or cell) came from saved
    /// formula results.
    bool usesCachedFormulaValues() const;

    friend bool operator==(const SourceTable& a, const SourceTable& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto SourceTable::fields() {
    return json::fieldList(json::field("sourceName", &SourceTable::sourceName),
                           json::field("sourceSHA256", &SourceTable::sourceSHA256),
                           json::field("sheetName", &SourceTable::sheetName),
                           json::field("selectedRange", &SourceTable::selectedRange),
                           json::field("columns", &SourceTable::columns), json::field("rows", &SourceTable::rows),
                           json::field("warnings", &SourceTable::warnings),
                           json::field("headerUsesCachedFormulaValues", &SourceTable::headerUsesCachedFormulaValues));
}

// JSON form: members named after the fields, all required.
void to_json(nlohmann::json& j, const SourceTable& value);
void from_json(const nlohmann::json& j, SourceTable& value);

} // namespace vesk::documents
