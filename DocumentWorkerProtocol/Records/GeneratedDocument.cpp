#include "DocumentWorkerProtocol/Records/GeneratedDocument.h"

#include "Base/Crypto/Base64.h"
#include "Base/Json/Coding.h"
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

void to_json(nlohmann::json& j, const GeneratedDocument& value) {
    j = nlohmann::json::object();
    j["data"] = crypto::base64Encode(value.data);
    j["format"] = value.format;
    j["sourceSHA256"] = value.sourceSHA256;
    j["validation"] = value.validation;
}

void from_json(const nlohmann::json& j, GeneratedDocument& value) {
    GeneratedDocument document;
    const std::string base64 = json::requireString(j, "data");
    auto bytes = crypto::base64Decode(base64);
    if (!bytes) {
        throw json::JsonError(json::JsonError::Case::dataCorrupted, std::string(kInvalidBase64Description), "data");
    }
    document.data = std::move(*bytes);
    document.format = json::requireAs<DocumentFormat>(j, "format");
    document.sourceSHA256 = json::requireString(j, "sourceSHA256");
    document.validation = json::requireAs<DocumentValidation>(j, "validation");
    value = std::move(document);
}

} // namespace vesk::documents
