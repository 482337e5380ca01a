#include "VeskKit/Records/Entity.h"

#include "Base/Json/Coding.h"
#include "Base/Json/FieldCoding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<EntityKind, std::string_view> kEntityKindRaw[] = {
    {EntityKind::person, "person"}, {EntityKind::project, "project"}, {EntityKind::org, "org"},
    {EntityKind::topic, "topic"},   {EntityKind::place, "place"},     {EntityKind::product, "product"},
    {EntityKind::url, "url"},       {EntityKind::file, "file"},       {EntityKind::event, "event"},
};
constexpr json::EnumTable<EntityKind> kEntityKindTable{kEntityKindCoder.typeName, kEntityKindRaw};

} // namespace

std::string_view toString(EntityKind kind) { return kEntityKindTable.toString(kind); }
std::optional<EntityKind> entityKindFromString(std::string_view raw) {
    return kEntityKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, EntityKind kind) { j = json::encodeEnum(kind, kEntityKindTable); }
void from_json(const nlohmann::json& j, EntityKind& kind) { kind = json::decodeEnum(j, kEntityKindTable); }

void to_json(nlohmann::json& j, const Entity& entity) { json::encodeFields(j, entity); }
void to_json(nlohmann::ordered_json& j, const Entity& entity) { json::encodeFields(j, entity); }

void from_json(const nlohmann::json& j, Entity& entity) { json::decodeFields(j, entity); }

} // namespace vesk::kit
