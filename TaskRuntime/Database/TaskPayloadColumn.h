#pragma once

// The `payload` column of the task database's tables: a record stored whole
// as the bytes of its JSON document, in a BLOB.

#include "Memory/SQLite/DatabaseValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::memory {
class Row;
}

namespace vesk::tasks {

/// The document's bytes as the BLOB bound to a `payload` column.
memory::DatabaseValue::Blob payloadBlob(std::string_view document);

/// The document held by a column value: a BLOB's bytes, or a TEXT as it
/// stands (rows written by hand); nothing for any other value.
std::optional<std::string> payloadText(const memory::DatabaseValue& value);

/// The document held by a column value; a value that holds none (NULL, a
/// number) fails as JsonError `dataCorrupted` ("The stored document is
/// missing.").
std::string payloadDocument(const memory::DatabaseValue& value);

/// The document of the row's `payload` column; a column that holds none
/// fails as JsonError `dataCorrupted` ("The stored task document is
/// missing."), like a document that does not decode.
std::string payloadDocument(const memory::Row& row);

} // namespace vesk::tasks
