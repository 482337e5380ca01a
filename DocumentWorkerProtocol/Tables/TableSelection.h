#pragma once

#include "Base/Json/Fields.h"

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// The request that names a range of a workbook to read as a table.
struct TableSelection {
    /// The worksheet to read, by name.
    std::string sheetName;
    /// The range, in A1 range notation ("A1:D20").
    std::string range;
    /// The first row of the range holds the column names.
    bool firstRowIsHeader = false;
    /// Rows the workbook hides are read instead of left out.
    bool includeHiddenRows = false;
    /// Formula cells may contribute their saved results.
    bool allowCachedFormulaValues = false;

    TableSelection() = default;
    TableSelection(std::string sheetName, std::string range, bool firstRowIsHeader, bool includeHiddenRows,
                   bool allowCachedFormulaValues);

    friend bool operator==(const TableSelection& a, const TableSelection& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto TableSelection::fields() {
    return json::fieldList(json::field("sheetName", &TableSelection::sheetName),
                           json::field("range", &TableSelection::range),
                           json::field("firstRowIsHeader", &TableSelection::firstRowIsHeader),
                           json::field("includeHiddenRows", &TableSelection::includeHiddenRows),
                           json::field("allowCachedFormulaValues", &TableSelection::allowCachedFormulaValues));
}

// JSON form: members named after the fields, all required (no defaults).
void to_json(nlohmann::json& j, const TableSelection& value);
void from_json(const nlohmann::json& j, TableSelection& value);

} // namespace vesk::documents
