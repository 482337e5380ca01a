#pragma once

#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// What a knowledge-graph entity is. Each raw value equals its case name.
enum class EntityKind { person, project, org, topic, place, product, url, file, event };

/// Every kind, in declaration order.
inline constexpr std::array kAllEntityKinds{
    EntityKind::person, EntityKind::project, EntityKind::org,
    EntityKind::topic,  EntityKind::place,   EntityKind::product,
    EntityKind::url,    EntityKind::file,    EntityKind::event,
};

std::string_view toString(EntityKind kind);
std::optional<EntityKind> entityKindFromString(std::string_view raw);

void to_json(nlohmann::json& j, EntityKind kind);
void from_json(const nlohmann::json& j, EntityKind& kind);

/// A node of the knowledge graph, with its dossier. Times are Unix
/// milliseconds. The four dossier fields are written together when a dossier
/// is committed.
///
/// JSON: as the other records (absent optionals left out, missing or null
/// optionals read as absent, unknown keys ignored), with one exception:
/// `dossierCardCount` is always written and reads as 0 when missing or null,
/// so stored entities without a count read with 0.
struct Entity {
    /// Salience producers give a new entity.
    static constexpr double kNewSalience = 0.5;

    std::string id;
    EntityKind kind = EntityKind::topic;
    std::string name;
    /// Other names it goes by; may be empty.
    std::vector<std::string> aliases;
    std::optional<std::string> summary;
    std::optional<std::int64_t> firstSeen;
    std::optional<std::int64_t> lastSeen;
    /// How prominent the entity is in the user's world.
    double salience = kNewSalience;
    /// A JSON object, as text, kept by the producers and the dossier machinery.
    std::optional<std::string> meta;
    std::optional<std::int64_t> deletedAt;
    /// The current dossier text.
    std::optional<std::string> dossier;
    std::optional<std::int64_t> dossierUpdatedAt;
    /// How many cards the dossier was written from.
    std::int64_t dossierCardCount = 0;
    /// The `id`s of those cards, as the text of a JSON array of strings.
    std::optional<std::string> dossierSourceIds;

    bool operator==(const Entity&) const = default;

    /// The fields in declaration order: JSON keys and, in snake case, columns.
    static constexpr auto fields();
};

inline constexpr json::EnumCoder<EntityKind> kEntityKindCoder{"EntityKind", toString, entityKindFromString};

constexpr auto Entity::fields() {
    return json::fieldList(
        json::field("id", &Entity::id),
        json::field("kind", &Entity::kind, kEntityKindCoder),
        json::field("name", &Entity::name),
        json::field("aliases", &Entity::aliases),
        json::field("summary", &Entity::summary),
        json::field("firstSeen", &Entity::firstSeen),
        json::field("lastSeen", &Entity::lastSeen),
        json::field("salience", &Entity::salience),
        json::field("meta", &Entity::meta),
        json::field("deletedAt", &Entity::deletedAt),
        // The dossier columns came with a later migration, and entities stored
        // before dossiers were counted have no count: they read as 0.
        json::field("dossier", &Entity::dossier).columnAddedLater(),
        json::field("dossierUpdatedAt", &Entity::dossierUpdatedAt).columnAddedLater(),
        json::defaulted("dossierCardCount", &Entity::dossierCardCount).columnAddedLater(),
        json::field("dossierSourceIds", &Entity::dossierSourceIds).columnAddedLater());
}

void to_json(nlohmann::json& j, const Entity& entity);
void to_json(nlohmann::ordered_json& j, const Entity& entity);
void from_json(const nlohmann::json& j, Entity& entity);

} // namespace vesk::kit
