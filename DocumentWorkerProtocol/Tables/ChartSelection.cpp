#include "DocumentWorkerProtocol/Tables/ChartSelection.h"

#include "Base/Json/Coding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

ChartSelection::ChartSelection(std::int64_t categoryColumn, std::int64_t valueColumn, std::string title)
    : categoryColumn(categoryColumn), valueColumn(valueColumn), title(std::move(title)) {}

bool operator==(const ChartSelection& a, const ChartSelection& b) {
    return a.categoryColumn == b.categoryColumn && a.valueColumn == b.valueColumn && textEqual(a.title, b.title);
}

void to_json(nlohmann::json& j, const ChartSelection& value) {
    j = nlohmann::json::object();
    j["categoryColumn"] = value.categoryColumn;
    j["valueColumn"] = value.valueColumn;
    j["title"] = value.title;
}

void from_json(const nlohmann::json& j, ChartSelection& value) {
    ChartSelection chart;
    chart.categoryColumn = json::requireInt64(j, "categoryColumn");
    chart.valueColumn = json::requireInt64(j, "valueColumn");
    chart.title = json::requireString(j, "title");
    value = std::move(chart);
}

} // namespace vesk::documents
