#include "DocumentWorkerProtocol/Records/DocumentFormat.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::documents {

namespace {

constexpr std::pair<DocumentFormat, std::string_view> kFormatRaw[] = {
    {DocumentFormat::docx, "docx"},
    {DocumentFormat::pptx, "pptx"},
};
constexpr json::EnumTable<DocumentFormat> kFormatTable{"DocumentFormat", kFormatRaw};

} // namespace

std::string_view toString(DocumentFormat format) { return kFormatTable.toString(format); }

std::optional<DocumentFormat> documentFormatFromString(std::string_view text) {
    return kFormatTable.fromString(text);
}

void to_json(nlohmann::json& j, const DocumentFormat& value) { j = json::encodeEnum(value, kFormatTable); }

void from_json(const nlohmann::json& j, DocumentFormat& value) { value = json::decodeEnum(j, kFormatTable); }

} // namespace vesk::documents
