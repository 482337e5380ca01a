#include "Memory/Knowledge/MetadataObject.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

namespace vesk::memory {

std::optional<json::Value> parsedMetadataObject(const std::optional<std::string>& meta) {
    if (!meta) return std::nullopt;
    try {
        json::Value value = json::parse(*meta);
        if (value.is_object()) return value;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

json::Value metadataObject(const std::optional<std::string>& meta) {
    if (auto object = parsedMetadataObject(meta)) return std::move(*object);
    return json::Value::object();
}

std::string writeMetadata(const json::Value& object) { return json::write(object); }

} // namespace vesk::memory
