#include "DocumentWorkerProtocol/Records/GeneratedDocument.h"

#include "Base/Json/FieldCoding.h"
#include "DocumentWorkerProtocol/Text/DocumentText.h"

#include <utility>

namespace vesk::documents {

GeneratedDocument::GeneratedDocument(crypto::Bytes data, DocumentFormat format, std::string sourceSHA256,
                                     DocumentValidation validation)
    : data(std::move(data)), format(format), sourceSHA256(std::move(sourceSHA256)), validation(std::move(validation)) {}

bool operator==(const GeneratedDocument& a, const GeneratedDocument& b) {
    return a.data == b.data && a.format == b.format && textEqual(a.sourceSHA256, b.sourceSHA256) &&
           a.validation == b.validation;
}

void to_json(nlohmann::json& j, const GeneratedDocument& value) { json::encodeFields(j, value); }

void from_json(const nlohmann::json& j, GeneratedDocument& value) { json::decodeFields(j, value); }

} // namespace vesk::documents
