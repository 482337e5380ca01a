#include "AgentRuntime/Ask/TurnInputOrigin.h"

#include "Base/Json/JsonError.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"

namespace vesk::agent {

namespace {

constexpr std::string_view kDoWhatIMean = "do_what_i_mean";
constexpr std::string_view kUserAuthored = "user_authored";
constexpr std::string_view kSystemInferred = "system_inferred";

/// The metadata text as a JSON object, or nothing when it is not one.
std::optional<json::Value> metadataObject(const std::optional<std::string>& metadata) {
    if (!metadata) return std::nullopt;
    try {
        json::Value value = json::parse(*metadata);
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace

std::string_view toString(InferredInputKind) { return kDoWhatIMean; }

std::optional<InferredInputKind> inferredInputKindFromString(std::string_view raw) {
    if (raw == kDoWhatIMean) return InferredInputKind::doWhatIMean;
    return std::nullopt;
}

std::optional<std::string> TurnInputOrigin::embedded(const std::optional<std::string>& metadata) const {
    json::Value object = metadataObject(metadata).value_or(json::Value::object());
    json::Value origin = json::Value::object();
    origin["origin"] = std::string(isSystemInferred() ? kSystemInferred : kUserAuthored);
    origin["version"] = 1;
    if (inferredKind_) origin["inference_kind"] = std::string(toString(*inferredKind_));
    object[std::string(kMetadataKey)] = std::move(origin);
    try {
        return json::write(object, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<TurnInputOrigin> TurnInputOrigin::recorded(const std::optional<std::string>& metadata) {
    const auto object = metadataObject(metadata);
    if (!object) return std::nullopt;
    const auto entry = object->find(kMetadataKey);
    if (entry == object->end() || !entry->is_object()) return std::nullopt;
    const auto origin = entry->find("origin");
    if (origin == entry->end() || !origin->is_string()) return std::nullopt;
    const auto& originText = origin->get_ref<const std::string&>();
    if (originText == kUserAuthored) return userAuthored();
    if (originText != kSystemInferred) return std::nullopt;
    const auto kind = entry->find("inference_kind");
    if (kind == entry->end() || !kind->is_string()) return std::nullopt;
    const auto inferred = inferredInputKindFromString(kind->get_ref<const std::string&>());
    if (!inferred) return std::nullopt;
    return systemInferred(*inferred);
}

} // namespace vesk::agent
