#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include "Base/Json/FieldCoding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

TableSelection::TableSelection(std::string sheetName, std::string range, bool firstRowIsHeader,
                               bool includeHiddenRows, bool allowCachedFormulaValues)
    : sheetName(std::move(sheetName)),
      range(std::move(range)),
      firstRowIsHeader(firstRowIsHeader),
      includeHiddenRows(includeHiddenRows),
      allowCachedFormulaValues(allowCachedFormulaValues) {}

bool operator==(const TableSelection& a, const TableSelection& b) {
    return textEqual(a.sheetName, b.sheetName) && textEqual(a.range, b.range) &&
           a.firstRowIsHeader == b.firstRowIsHeader && a.includeHiddenRows == b.includeHiddenRows &&
           a.allowCachedFormulaValues == b.allowCachedFormulaValues;
}

void to_json(nlohmann::json& j, const TableSelection& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, TableSelection& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
