#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include "Base/Json/Coding.h"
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

void to_json(nlohmann::json& j, const TableSelection& value) {
    j = nlohmann::json::object();
    j["sheetName"] = value.sheetName;
    j["range"] = value.range;
    j["firstRowIsHeader"] = value.firstRowIsHeader;
    j["includeHiddenRows"] = value.includeHiddenRows;
    j["allowCachedFormulaValues"] = value.allowCachedFormulaValues;
}

void from_json(const nlohmann::json& j, TableSelection& value) {
    TableSelection selection;
    selection.sheetName = json::requireString(j, "sheetName");
    selection.range = json::requireString(j, "range");
    selection.firstRowIsHeader = json::requireBool(j, "firstRowIsHeader");
    selection.includeHiddenRows = json::requireBool(j, "includeHiddenRows");
    selection.allowCachedFormulaValues = json::requireBool(j, "allowCachedFormulaValues");
    value = std::move(selection);
}

} // namespace vesk::documents
