#include "DocumentWorkerProtocol/Wire/DocumentWorkerWire.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"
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

void to_json(nlohmann::json& j, const DocumentWorkerRequest& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, DocumentWorkerRequest& value) { json::decodeFields(j, value); }

void to_json(nlohmann::json& j, const DocumentWorkerResponse& value) { json::encodeFields(j, value); }
void from_json(const nlohmann::json& j, DocumentWorkerResponse& value) { json::decodeFields(j, value); }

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
