#pragma once

#include "Base/Crypto/Bytes.h"
#include "Base/Json/Fields.h"
#include "DocumentWorkerProtocol/Records/DocumentFormat.h"
#include "DocumentWorkerProtocol/Records/DocumentValidation.h"

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// A Word or PowerPoint package the engine produced, with the checks it
/// passed.
struct GeneratedDocument {
    /// The package itself (a ZIP archive).
    crypto::Bytes data;
    DocumentFormat format = DocumentFormat::docx;
    /// The `sourceSHA256` of the table the document was made from.
    std::string sourceSHA256;
    DocumentValidation validation;

    GeneratedDocument() = default;
    GeneratedDocument(crypto::Bytes data, DocumentFormat format, std::string sourceSHA256,
                      DocumentValidation validation);

    friend bool operator==(const GeneratedDocument& a, const GeneratedDocument& b);

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto GeneratedDocument::fields() {
    return json::fieldList(json::field("data", &GeneratedDocument::data, json::Base64Coder{}),
                           json::field("format", &GeneratedDocument::format),
                           json::field("sourceSHA256", &GeneratedDocument::sourceSHA256),
                           json::field("validation", &GeneratedDocument::validation));
}

/// The description of the decoding error for a `data` member that is not
/// standard Base64.
inline constexpr std::string_view kInvalidBase64Description = json::kInvalidBase64Description;

// JSON form: members named after the fields, all required; `data` as
// standard Base64 with padding and no line breaks.
void to_json(nlohmann::json& j, const GeneratedDocument& value);
void from_json(const nlohmann::json& j, GeneratedDocument& value);

} // namespace vesk::documents
