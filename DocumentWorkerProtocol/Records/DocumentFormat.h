#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

/// Which of the two generated formats a package is.
enum class DocumentFormat {
    docx,  ///< a Word document
    pptx,  ///< a PowerPoint presentation
};

/// "docx" or "pptx": the raw value, which is also the JSON form.
std::string_view toString(DocumentFormat format);
/// The format whose raw value is exactly `text` (case-sensitive: "DOCX" is
/// no format).
std::optional<DocumentFormat> documentFormatFromString(std::string_view text);

// JSON form: the raw value as a string; any other string fails decoding.
void to_json(nlohmann::json& j, const DocumentFormat& value);
void from_json(const nlohmann::json& j, DocumentFormat& value);

} // namespace vesk::documents
