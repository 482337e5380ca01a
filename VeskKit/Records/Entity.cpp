#include "VeskKit/Records/Entity.h"

#include "Base/Json/Coding.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<EntityKind, std::string_view> kEntityKindRaw[] = {
    {EntityKind::person, "person"}, {EntityKind::project, "project"}, {EntityKind::org, "org"},
    {EntityKind::topic, "topic"},   {EntityKind::place, "place"},     {EntityKind::product, "product"},
    {EntityKind::url, "url"},       {EntityKind::file, "file"},       {EntityKind::event, "event"},
};
constexpr json::EnumTable<EntityKind> kEntityKindTable{"EntityKind", kEntityKindRaw};

template <class J>
void encode(J& j, const Entity& e) {
    j = J::object();
    j["id"] = e.id;
    j["kind"] = std::string(toString(e.kind));
    j["name"] = e.name;
    j["aliases"] = e.aliases;
    json::setOptional(j, "summary", e.summary);
    json::setOptional(j, "firstSeen", e.firstSeen);
    json::setOptional(j, "lastSeen", e.lastSeen);
    j["salience"] = e.salience;
    json::setOptional(j, "meta", e.meta);
    json::setOptional(j, "deletedAt", e.deletedAt);
    json::setOptional(j, "dossier", e.dossier);
    json::setOptional(j, "dossierUpdatedAt", e.dossierUpdatedAt);
    j["dossierCardCount"] = e.dossierCardCount;
    json::setOptional(j, "dossierSourceIds", e.dossierSourceIds);
}

} // namespace

std::string_view toString(EntityKind kind) { return kEntityKindTable.toString(kind); }
std::optional<EntityKind> entityKindFromString(std::string_view raw) {
    return kEntityKindTable.fromString(raw);
}

void to_json(nlohmann::json& j, EntityKind kind) { j = json::encodeEnum(kind, kEntityKindTable); }
void from_json(const nlohmann::json& j, EntityKind& kind) { kind = json::decodeEnum(j, kEntityKindTable); }

void to_json(nlohmann::json& j, const Entity& entity) { encode(j, entity); }
void to_json(nlohmann::ordered_json& j, const Entity& entity) { encode(j, entity); }

void from_json(const nlohmann::json& j, Entity& entity) {
    json::expectObject(j);
    Entity e;
    e.id = json::requireString(j, "id");
    e.kind = json::requireEnum(j, "kind", kEntityKindTable);
    e.name = json::requireString(j, "name");
    e.aliases = json::requireList<std::string>(j, "aliases");
    e.summary = json::optionalString(j, "summary");
    e.firstSeen = json::optionalInt64(j, "firstSeen");
    e.lastSeen = json::optionalInt64(j, "lastSeen");
    e.salience = json::requireDouble(j, "salience");
    e.meta = json::optionalString(j, "meta");
    e.deletedAt = json::optionalInt64(j, "deletedAt");
    e.dossier = json::optionalString(j, "dossier");
    e.dossierUpdatedAt = json::optionalInt64(j, "dossierUpdatedAt");
    // Entities stored before dossiers were counted have no count: they read as 0.
    e.dossierCardCount = json::optionalInt64(j, "dossierCardCount").value_or(0);
    e.dossierSourceIds = json::optionalString(j, "dossierSourceIds");
    entity = std::move(e);
}

} // namespace vesk::kit
