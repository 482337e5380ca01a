#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

#include "Base/Crypto/Base64.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Characters.h"

#include <utility>

namespace vesk::documents {

namespace {

constexpr std::pair<DocumentWorkerRequest::Operation, std::string_view> kOperationRaw[] = {
    {DocumentWorkerRequest::Operation::inspect, "inspect"},
    {DocumentWorkerRequest::Operation::extract, "extract"},
    {DocumentWorkerRequest::Operation::create, "create"},
    {DocumentWorkerRequest::Operation::validate, "validate"},
};
constexpr json::EnumTable<DocumentWorkerRequest::Operation> kOperationTable{"Operation", kOperationRaw};

template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

} // namespace

DocumentWorkerRequest::DocumentWorkerRequest(Operation operation, crypto::Bytes data, std::string sourceName,
                                             std::optional<TableSelection> selection,
                                             std::optional<DocumentFormat> format, std::optional<std::string> title,
                                             std::optional<ChartSelection> chart,
                                             std::optional<SourceTable> expectedTable)
    : operation(operation), data(std::move(data)), sourceName(std::move(sourceName)), selection(std::move(selection)),
      format(format), title(std::move(title)), chart(std::move(chart)), expectedTable(std::move(expectedTable)) {}

DocumentWorkerResponse::DocumentWorkerResponse(std::optional<WorkbookInspection> inspection,
                                               std::optional<SourceTable> table,
                                               std::optional<GeneratedDocument> document,
                                               std::optional<DocumentValidation> validation,
                                               std::optional<std::string> error)
    : inspection(std::move(inspection)), table(std::move(table)), document(std::move(document)),
      validation(std::move(validation)), error(std::move(error)) {}

std::string_view toString(DocumentWorkerRequest::Operation operation) { return kOperationTable.toString(operation); }

void to_json(nlohmann::json& j, const DocumentWorkerRequest::Operation& value) {
    j = json::encodeEnum(value, kOperationTable);
}
void from_json(const nlohmann::json& j, DocumentWorkerRequest::Operation& value) {
    value = json::decodeEnum(j, kOperationTable);
}

void to_json(nlohmann::json& j, const DocumentWorkerRequest& value) {
    j = nlohmann::json::object();
    j["operation"] = value.operation;
    j["data"] = crypto::base64Encode(value.data);
    j["sourceName"] = value.sourceName;
    putOptional(j, "selection", value.selection);
    putOptional(j, "format", value.format);
    putOptional(j, "title", value.title);
    putOptional(j, "chart", value.chart);
    putOptional(j, "expectedTable", value.expectedTable);
}

void from_json(const nlohmann::json& j, DocumentWorkerRequest& value) {
    json::expectObject(j);
    DocumentWorkerRequest request;
    request.operation = json::requireAs<DocumentWorkerRequest::Operation>(j, "operation");
    auto bytes = crypto::base64Decode(json::requireString(j, "data"));
    if (!bytes) {
        throw json::JsonError(json::JsonError::Case::dataCorrupted, std::string(kInvalidBase64Description), "data");
    }
    request.data = std::move(*bytes);
    request.sourceName = json::requireString(j, "sourceName");
    request.selection = json::optionalAs<TableSelection>(j, "selection");
    request.format = json::optionalAs<DocumentFormat>(j, "format");
    request.title = json::optionalString(j, "title");
    request.chart = json::optionalAs<ChartSelection>(j, "chart");
    request.expectedTable = json::optionalAs<SourceTable>(j, "expectedTable");
    value = std::move(request);
}

void to_json(nlohmann::json& j, const DocumentWorkerResponse& value) {
    j = nlohmann::json::object();
    putOptional(j, "inspection", value.inspection);
    putOptional(j, "table", value.table);
    putOptional(j, "document", value.document);
    putOptional(j, "validation", value.validation);
    putOptional(j, "error", value.error);
}

void from_json(const nlohmann::json& j, DocumentWorkerResponse& value) {
    json::expectObject(j);
    DocumentWorkerResponse response;
    response.inspection = json::optionalAs<WorkbookInspection>(j, "inspection");
    response.table = json::optionalAs<SourceTable>(j, "table");
    response.document = json::optionalAs<GeneratedDocument>(j, "document");
    response.validation = json::optionalAs<DocumentValidation>(j, "validation");
    response.error = json::optionalString(j, "error");
    value = std::move(response);
}

namespace {
constexpr json::WriteOptions kWireOptions{false, false, false};
}

std::string encodeMessage(const DocumentWorkerRequest& request) { return json::write(nlohmann::json(request), kWireOptions); }
std::string encodeMessage(const DocumentWorkerResponse& response) {
    return json::write(nlohmann::json(response), kWireOptions);
}

DocumentWorkerRequest decodeRequest(std::string_view text) { return json::decode<DocumentWorkerRequest>(json::parse(text)); }
DocumentWorkerResponse decodeResponse(std::string_view text) {
    return json::decode<DocumentWorkerResponse>(json::parse(text));
}

std::string cutErrorText(std::string_view text) {
    return text::prefix(text, DocumentWorkerWire::maximumErrorCharacters);
}

} // namespace vesk::documents
