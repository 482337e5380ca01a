#pragma once

// Reading and writing the JSON object kept as text in a record's meta column.

#include "Base/Json/Value.h"

#include <optional>
#include <string>

namespace vesk::memory {

/// The meta text parsed as a JSON object; an empty object when the text is
/// absent, malformed or another JSON value.
json::Value metadataObject(const std::optional<std::string>& meta);

/// The meta text parsed as a JSON object, or nothing when it is absent,
/// malformed or another JSON value.
std::optional<json::Value> parsedMetadataObject(const std::optional<std::string>& meta);

/// The object as compact JSON with sorted keys (the stored form).
std::string writeMetadata(const json::Value& object);

} // namespace vesk::memory
