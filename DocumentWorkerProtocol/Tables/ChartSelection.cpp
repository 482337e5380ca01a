#include "DocumentWorkerProtocol/Tables/ChartSelection.h"

#include "Base/Json/FieldCoding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

ChartSelection::ChartSelection(std::int64_t categoryColumn, std::int64_t valueColumn, std::string title)
    : categoryColumn(categoryColumn), valueColumn(valueColumn), title(std::move(title)) {}

bool operator==(const ChartSelection& a, const ChartSelection& b) {
    return a.categoryColumn == b.categoryColumn && a.valueColumn == b.valueColumn && textEqual(a.title, b.title);
}

void to_json(nlohmann::json& j, const ChartSelection& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, ChartSelection& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
