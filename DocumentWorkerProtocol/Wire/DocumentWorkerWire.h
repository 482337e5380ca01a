#pragma once

// The exchange between the application and the sandboxed document worker:
// one JSON request on the worker's standard input, one JSON response on its
// standard output, then the process ends.

#include "Base/Crypto/Bytes.h"
#include "Base/Json/Fields.h"
#include "DocumentWorkerProtocol/Records/DocumentFormat.h"
#include "DocumentWorkerProtocol/Records/DocumentValidation.h"
#include "DocumentWorkerProtocol/Records/GeneratedDocument.h"
#include "DocumentWorkerProtocol/Records/WorkbookInspection.h"
#include "DocumentWorkerProtocol/Tables/ChartSelection.h"
#include "DocumentWorkerProtocol/Tables/SourceTable.h"
#include "DocumentWorkerProtocol/Tables/TableSelection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vesk::documents {

namespace DocumentWorkerWire {
/// The largest encoded request, and the largest encoded response, in bytes.
inline constexpr std::size_t maximumMessageBytes = 41'943'040;
/// The code identity the worker executable must carry.
inline constexpr std::string_view signingIdentifier = "com.orvane.document-worker";
/// The longest error text a response carries, in user-perceived characters.
inline constexpr std::size_t maximumErrorCharacters = 500;
} // namespace DocumentWorkerWire

struct DocumentWorkerRequest {
    enum class Operation { inspect, extract, create, validate };

    Operation operation = Operation::inspect;
    /// The workbook (inspect, extract, create) or the generated package (validate).
    crypto::Bytes data;
    std::string sourceName;
    std::optional<TableSelection> selection;
    std::optional<DocumentFormat> format;
    std::optional<std::string> title;
    std::optional<ChartSelection> chart;
    std::optional<SourceTable> expectedTable;

    DocumentWorkerRequest() = default;
    DocumentWorkerRequest(Operation operation, crypto::Bytes data, std::string sourceName,
                          std::optional<TableSelection> selection, std::optional<DocumentFormat> format,
                          std::optional<std::string> title, std::optional<ChartSelection> chart,
                          std::optional<SourceTable> expectedTable);

    friend bool operator==(const DocumentWorkerRequest&, const DocumentWorkerRequest&) = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto DocumentWorkerRequest::fields() {
    return json::fieldList(json::field("operation", &DocumentWorkerRequest::operation),
                           json::field("data", &DocumentWorkerRequest::data, json::Base64Coder{}),
                           json::field("sourceName", &DocumentWorkerRequest::sourceName),
                           json::field("selection", &DocumentWorkerRequest::selection),
                           json::field("format", &DocumentWorkerRequest::format),
                           json::field("title", &DocumentWorkerRequest::title),
                           json::field("chart", &DocumentWorkerRequest::chart),
                           json::field("expectedTable", &DocumentWorkerRequest::expectedTable));
}

struct DocumentWorkerResponse {
    std::optional<WorkbookInspection> inspection;
    std::optional<SourceTable> table;
    std::optional<GeneratedDocument> document;
    std::optional<DocumentValidation> validation;
    std::optional<std::string> error;

    DocumentWorkerResponse() = default;
    DocumentWorkerResponse(std::optional<WorkbookInspection> inspection, std::optional<SourceTable> table,
                           std::optional<GeneratedDocument> document, std::optional<DocumentValidation> validation,
                           std::optional<std::string> error);

    friend bool operator==(const DocumentWorkerResponse&, const DocumentWorkerResponse&) = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto DocumentWorkerResponse::fields() {
    return json::fieldList(json::field("inspection", &DocumentWorkerResponse::inspection),
                           json::field("table", &DocumentWorkerResponse::table),
                           json::field("document", &DocumentWorkerResponse::document),
                           json::field("validation", &DocumentWorkerResponse::validation),
                           json::field("error", &DocumentWorkerResponse::error));
}

/// "inspect", "extract", "create" or "validate".
std::string_view toString(DocumentWorkerRequest::Operation operation);

// JSON forms: members named after the fields, absent optionals left out and
// read as absent when missing or null, unknown members ignored, bytes as
// standard Base64. The operation is its raw text; any other text fails.
void to_json(nlohmann::json& j, const DocumentWorkerRequest::Operation& value);
void from_json(const nlohmann::json& j, DocumentWorkerRequest::Operation& value);
void to_json(nlohmann::json& j, const DocumentWorkerRequest& value);
void from_json(const nlohmann::json& j, DocumentWorkerRequest& value);
void to_json(nlohmann::json& j, const DocumentWorkerResponse& value);
void from_json(const nlohmann::json& j, DocumentWorkerResponse& value);

/// Compact JSON text of a message (no indentation, "/" unescaped).
std::string encodeMessage(const DocumentWorkerRequest& request);
std::string encodeMessage(const DocumentWorkerResponse& response);
/// Decodes one message; throws json::JsonError when the text is not one.
DocumentWorkerRequest decodeRequest(std::string_view text);
DocumentWorkerResponse decodeResponse(std::string_view text);

/// The first 500 user-perceived characters of an error text.
std::string cutErrorText(std::string_view text);

} // namespace vesk::documents
