#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"

#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

WorksheetInspection::WorksheetInspection(std::string name, bool hidden, std::optional<std::string> populatedRange,
                                         std::int64_t populatedCellCount, std::int64_t formulaCellCount,
                                         std::int64_t formulasMissingCache, bool hasHiddenRowsOrColumns,
                                         bool hasAutoFilter)
    : name(std::move(name)),
      hidden(hidden),
      populatedRange(std::move(populatedRange)),
      populatedCellCount(populatedCellCount),
      formulaCellCount(formulaCellCount),
      formulasMissingCache(formulasMissingCache),
      hasHiddenRowsOrColumns(hasHiddenRowsOrColumns),
      hasAutoFilter(hasAutoFilter) {}

bool operator==(const WorksheetInspection& a, const WorksheetInspection& b) {
    return textEqual(a.name, b.name) && a.hidden == b.hidden && optionalTextEqual(a.populatedRange, b.populatedRange) &&
           a.populatedCellCount == b.populatedCellCount && a.formulaCellCount == b.formulaCellCount &&
           a.formulasMissingCache == b.formulasMissingCache && a.hasHiddenRowsOrColumns == b.hasHiddenRowsOrColumns &&
           a.hasAutoFilter == b.hasAutoFilter;
}

WorkbookInspection::WorkbookInspection(std::string sourceName, std::string sourceSHA256,
                                       std::vector<WorksheetInspection> sheets, std::string dateSystem,
                                       std::string calculationMode, std::vector<std::string> warnings)
    : sourceName(std::move(sourceName)),
      sourceSHA256(std::move(sourceSHA256)),
      sheets(std::move(sheets)),
      dateSystem(std::move(dateSystem)),
      calculationMode(std::move(calculationMode)),
      warnings(std::move(warnings)) {}

bool operator==(const WorkbookInspection& a, const WorkbookInspection& b) {
    return textEqual(a.sourceName, b.sourceName) && textEqual(a.sourceSHA256, b.sourceSHA256) &&
           a.sheets == b.sheets && textEqual(a.dateSystem, b.dateSystem) &&
           textEqual(a.calculationMode, b.calculationMode) && textListEqual(a.warnings, b.warnings);
}

void to_json(nlohmann::json& j, const WorksheetInspection& value) {
    j = nlohmann::json::object();
    j["name"] = value.name;
    j["hidden"] = value.hidden;
    json::setOptional(j, "populatedRange", value.populatedRange);
    j["populatedCellCount"] = value.populatedCellCount;
    j["formulaCellCount"] = value.formulaCellCount;
    j["formulasMissingCache"] = value.formulasMissingCache;
    j["hasHiddenRowsOrColumns"] = value.hasHiddenRowsOrColumns;
    j["hasAutoFilter"] = value.hasAutoFilter;
}

void from_json(const nlohmann::json& j, WorksheetInspection& value) {
    WorksheetInspection sheet;
    sheet.name = json::requireString(j, "name");
    sheet.hidden = json::requireBool(j, "hidden");
    sheet.populatedRange = json::optionalString(j, "populatedRange");
    sheet.populatedCellCount = json::requireInt64(j, "populatedCellCount");
    sheet.formulaCellCount = json::requireInt64(j, "formulaCellCount");
    sheet.formulasMissingCache = json::requireInt64(j, "formulasMissingCache");
    sheet.hasHiddenRowsOrColumns = json::requireBool(j, "hasHiddenRowsOrColumns");
    sheet.hasAutoFilter = json::requireBool(j, "hasAutoFilter");
    value = std::move(sheet);
}

void to_json(nlohmann::json& j, const WorkbookInspection& value) {
    j = nlohmann::json::object();
    j["sourceName"] = value.sourceName;
    j["sourceSHA256"] = value.sourceSHA256;
    j["sheets"] = value.sheets;
    j["dateSystem"] = value.dateSystem;
    j["calculationMode"] = value.calculationMode;
    j["warnings"] = value.warnings;
}

void from_json(const nlohmann::json& j, WorkbookInspection& value) {
    WorkbookInspection workbook;
    workbook.sourceName = json::requireString(j, "sourceName");
    workbook.sourceSHA256 = json::requireString(j, "sourceSHA256");
    workbook.sheets = json::requireList<WorksheetInspection>(j, "sheets");
    workbook.dateSystem = json::requireString(j, "dateSystem");
    workbook.calculationMode = json::requireString(j, "calculationMode");
    workbook.warnings = json::requireList<std::string>(j, "warnings");
    value = std::move(workbook);
}

} // namespace vesk::documents
