#include "TaskRuntime/Database/TaskPayloadColumn.h"

#include "Base/Json/JsonError.h"
#include "Memory/SQLite/Database.h"

namespace vesk::tasks {

memory::DatabaseValue::Blob payloadBlob(std::string_view document) { return {document.begin(), document.end()}; }

std::optional<std::string> payloadText(const memory::DatabaseValue& value) {
    if (const auto* blob = value.blob()) return std::string(blob->begin(), blob->end());
    if (const auto* text = value.text()) return *text;
    return std::nullopt;
}

std::string payloadDocument(const memory::DatabaseValue& value) {
    if (auto document = payloadText(value)) return std::move(*document);
    throw json::JsonError(json::JsonError::Case::dataCorrupted, "The stored document is missing.");
}

std::string payloadDocument(const memory::Row& row) {
    if (auto document = payloadText(row.value("payload"))) return std::move(*document);
    throw json::JsonError(json::JsonError::Case::dataCorrupted, "The stored task document is missing.");
}

} // namespace vesk::tasks
