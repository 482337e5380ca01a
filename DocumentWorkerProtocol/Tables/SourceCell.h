#pragma once

#include "Base/Json/Fields.h"
#include "DocumentWorkerProtocol/Tables/SourceCellValue.h"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// A spreadsheet cell as the engine carries it: where it is, its typed
/// value, and the formula and number format behind it.
struct SourceCell {
    /// The A1 reference, for example "B12".
    std::string address;
    SourceCellValue value;
    /// The formula text when the cell holds one.
    std::optional<std::string> formula;
    /// `value` is the formula result saved in the file rather than a literal.
    bool usesCachedFormulaValue = false;
    /// The number-format code that applies to the cell, when one does.
    std::optional<std::string> numberFormat;
    /// The cell lies in a row that the saved workbook hides.
    bool hidden = false;

    SourceCell() = default;
    SourceCell(std::string address, SourceCellValue value, std::optional<std::string> formula,
               bool usesCachedFormulaValue, std::optional<std::string> numberFormat, bool hidden);

    /// The cell as a person reads it: a number rendered through its number
    /// format when the format is one DocumentNumberFormat interprets,
    /// otherwise the value's own display text.
    std::string displayText() const;

    /// Field by field, texts under canonical equivalence.
    friend bool operator==(const SourceCell& a, const SourceCell& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto SourceCell::fields() {
    return json::fieldList(json::field("address", &SourceCell::address), json::field("value", &SourceCell::value),
                           json::field("formula", &SourceCell::formula),
                           json::field("usesCachedFormulaValue", &SourceCell::usesCachedFormulaValue),
                           json::field("numberFormat", &SourceCell::numberFormat),
                           json::field("hidden", &SourceCell::hidden));
}

// JSON form: members named after the fields; `formula` and `numberFormat`
// are left out when absent and read as absent when missing or null.
void to_json(nlohmann::json& j, const SourceCell& value);
void from_json(const nlohmann::json& j, SourceCell& value);

} // namespace vesk::documents
