#include "VeskKit/Records/MessageMetadata.h"

#include "Base/Json/Coding.h"

namespace vesk::kit {

json::Value MessageMetadata::object(const std::optional<std::string>& meta) {
    if (!meta) return json::Value::object();
    try {
        json::Value parsed = json::parse(*meta);
        if (parsed.is_object()) return parsed;
    } catch (const json::JsonError&) {
        // Unreadable metadata counts as empty, as for every metadata writer.
    }
    return json::Value::object();
}

std::optional<json::Value> MessageMetadata::entry(const std::optional<std::string>& meta, std::string_view key) {
    json::Value obj = object(meta);
    auto it = obj.find(std::string(key));
    if (it == obj.end()) return std::nullopt;
    return *it;
}

std::string MessageMetadata::settingEntry(const std::optional<std::string>& meta, std::string_view key,
                                          const json::Value& value) {
    json::Value obj = object(meta);
    obj[std::string(key)] = value;
    return text(obj);
}

std::string MessageMetadata::text(const json::Value& object) {
    return json::write(object, json::WriteOptions::canonical());
}

} // namespace vesk::kit
