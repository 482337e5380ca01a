#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"

#include "Base/Json/FieldCoding.h"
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

void to_json(nlohmann::json& j, const WorksheetInspection& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, WorksheetInspection& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const WorkbookInspection& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, WorkbookInspection& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
