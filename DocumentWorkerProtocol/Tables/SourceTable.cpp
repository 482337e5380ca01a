#include "DocumentWorkerProtocol/Tables/SourceTable.h"

#include "Base/Json/FieldCoding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

SourceTable::SourceTable(std::string sourceName, std::string sourceSHA256, std::string sheetName,
                         std::string selectedRange, std::vector<std::string> columns,
                         std::vector<std::vector<SourceCell>> rows, std::vector<std::string> warnings,
                         bool headerUsesCachedFormulaValues)
    : sourceName(std::move(sourceName)),
      sourceSHA256(std::move(sourceSHA256)),
      sheetName(std::move(sheetName)),
      selectedRange(std::move(selectedRange)),
      columns(std::move(columns)),
      rows(std::move(rows)),
      warnings(std::move(warnings)),
      headerUsesCachedFormulaValues(headerUsesCachedFormulaValues) {}

bool SourceTable::usesCachedFormulaValues() const {
    if (headerUsesCachedFormulaValues) return true;
    for (const auto& row : rows) {
        for (const auto& cell : row) {
            if (cell.usesCachedFormulaValue) return true;
        }
    }
    return false;
}

bool operator==(const SourceTable& a, const SourceTable& b) {
    return textEqual(a.sourceName, b.sourceName) && textEqual(a.sourceSHA256, b.sourceSHA256) &&
           textEqual(a.sheetName, b.sheetName) && textEqual(a.selectedRange, b.selectedRange) &&
           textListEqual(a.columns, b.columns) && a.rows == b.rows && textListEqual(a.warnings, b.warnings) &&
           a.headerUsesCachedFormulaValues == b.headerUsesCachedFormulaValues;
}

void to_json(nlohmann::json& j, const SourceTable& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, SourceTable& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
