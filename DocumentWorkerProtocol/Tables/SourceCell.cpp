#include "DocumentWorkerProtocol/Tables/SourceCell.h"

#include "Base/Json/FieldCoding.h"
#include "DocumentWorkerProtocol/Tables/DocumentNumberFormat.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

SourceCell::SourceCell(std::string address, SourceCellValue value, std::optional<std::string> formula,
                       bool usesCachedFormulaValue, std::optional<std::string> numberFormat, bool hidden)
    : address(std::move(address)),
      value(std::move(value)),
      formula(std::move(formula)),
      usesCachedFormulaValue(usesCachedFormulaValue),
      numberFormat(std::move(numberFormat)),
      hidden(hidden) {}

std::string SourceCell::displayText() const {
    if (value.kind() == SourceCellValue::Kind::number && numberFormat) {
        if (const auto format = DocumentNumberFormat::numeric(*numberFormat)) {
            return format->render(value.payload());
        }
    }
    return value.displayText();
}

bool operator==(const SourceCell& a, const SourceCell& b) {
    return textEqual(a.address, b.address) && a.value == b.value && optionalTextEqual(a.formula, b.formula) &&
           a.usesCachedFormulaValue == b.usesCachedFormulaValue && optionalTextEqual(a.numberFormat, b.numberFormat) &&
           a.hidden == b.hidden;
}

void to_json(nlohmann::json& j, const SourceCell& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, SourceCell& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
