// Entity identity corrections: names dropped from an entity's aliases are
// remembered as rejected, the moments the entity was observed in are fenced,
// and cards mentioning a rejected name are marked so they stop counting as
// current evidence. Names are compared by their naming tokens throughout.

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr const char* kRejectedAliasesKey = "identityRejectedAliases";
constexpr const char* kIdentityInvalidatedKey = "_vesk_identity_invalidated";

/// Two names are the same name when their tokens are.
std::string nameKey(std::string_view name) {
    std::string key;
    for (const auto& token : EntityNaming::tokens(name)) {
        if (!key.empty()) key += ' ';
        key += token;
    }
    return key;
}

std::string markedInvalidated(const std::optional<std::string>& meta) {
    json::Value object = metadataObject(meta);
    object[kIdentityInvalidatedKey] = true;
    return writeMetadata(object);
}

/// Whether the card's title, a line feed and its body mention one of the
/// names: the name's tokens occur in the card's tokens as one unbroken run.
/// Matching whole tokens keeps a short name out of longer words: a rejected
/// "AI" marks a card about "AI tools", never one that "said" or sent "mail".
bool mentionsAny(const Card& card, const std::vector<std::string>& names) {
    if (names.empty()) return false;
    const auto haystack = EntityNaming::tokens(card.title + "\n" + card.body);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        const auto needle = EntityNaming::tokens(name);
        return !needle.empty() &&
               std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    });
}

} // namespace

bool SQLiteMemoryStore::isIdentityInvalidated(const kit::Card& card) {
    auto object = parsedMetadataObject(card.meta);
    if (!object) return false;
    auto value = object->find(kIdentityInvalidatedKey);
    return value != object->end() && value->is_boolean() && value->get<bool>();
}

std::optional<std::string> SQLiteMemoryStore::identityCheckedMetadata(const kit::Card& card,
                                                                      const std::vector<std::string>& entityIDs,
                                                                      Database& db) {
    for (const auto& entityID : entityIDs) {
        auto entity = fetchRecord<Entity>(db, entityID);
        if (!entity || !mentionsAny(card, rejectedAliases(*entity))) continue;
        return markedInvalidated(card.meta);
    }
    return card.meta;
}

std::vector<std::string> SQLiteMemoryStore::rejectedAliases(const kit::Entity& entity) {
    auto object = parsedMetadataObject(entity.meta);
    if (!object) return {};
    auto value = object->find(kRejectedAliasesKey);
    if (value == object->end() || !value->is_array()) return {};
    std::vector<std::string> names;
    for (const auto& element : *value) {
        if (!element.is_string()) return {};
        names.push_back(element.get<std::string>());
    }
    return names;
}

std::optional<std::string> SQLiteMemoryStore::mergingIdentityRejections(const kit::Entity& source,
                                                                        const kit::Entity& target) {
    std::set<std::string> survivorNames{nameKey(target.name)};
    for (const auto& alias : target.aliases) survivorNames.insert(nameKey(alias));
    std::vector<std::string> list = rejectedAliases(target);
    std::set<std::string> listed;
    for (const auto& name : list) listed.insert(nameKey(name));
    for (const auto& name : rejectedAliases(source)) {
        const std::string key = nameKey(name);
        if (survivorNames.contains(key) || listed.contains(key)) continue;
        listed.insert(key);
        list.push_back(name);
    }
    if (list.empty()) return target.meta;
    json::Value object = metadataObject(target.meta);
    object[kRejectedAliasesKey] = list;
    return writeMetadata(object);
}

void SQLiteMemoryStore::recordIdentityCorrection(const kit::Entity& previous, kit::Entity& updated, const Clock& clock,
                                                 Database& db) {
    std::set<std::string> keptKeys;
    for (const auto& alias : updated.aliases) keptKeys.insert(nameKey(alias));
    std::set<std::string> previousKeys;
    std::vector<std::string> removed;
    for (const auto& alias : previous.aliases) {
        const std::string key = nameKey(alias);
        previousKeys.insert(key);
        if (!keptKeys.contains(key)) removed.push_back(alias);
    }
    const std::vector<std::string> previousRejections = rejectedAliases(previous);
    if (removed.empty() && previousRejections.empty()) return;

    // Re-adding a rejected name withdraws its rejection.
    std::vector<std::string> rejections;
    std::set<std::string> rejectionKeys;
    for (const auto& name : previousRejections) {
        const std::string key = nameKey(name);
        if (keptKeys.contains(key) && !previousKeys.contains(key)) continue;
        rejectionKeys.insert(key);
        rejections.push_back(name);
    }
    for (const auto& name : removed) {
        if (rejectionKeys.insert(nameKey(name)).second) rejections.push_back(name);
    }
    json::Value object = metadataObject(updated.meta);
    if (rejections.empty()) {
        object.erase(kRejectedAliasesKey);
    } else {
        object[kRejectedAliasesKey] = rejections;
    }
    updated.meta = object.empty() ? std::nullopt : std::optional<std::string>(writeMetadata(object));
    if (removed.empty()) return;

    // A distillation still working from moments the entity was seen in would
    // write the dropped name back; moving their mark makes its fence fail.
    db.execute(
        "UPDATE moments SET distilled_at = max(coalesce(distilled_at, 0) + 1, ?)\n"
        "WHERE id IN (SELECT moment_id FROM observed_entity_sources WHERE entity_id = ?)",
        {clock.now().unixMillis(), previous.id});
    const auto cards = db.fetchAll(
        "SELECT cards.* FROM cards JOIN card_entities ON cards.id = card_entities.card_id WHERE "
        "card_entities.entity_id = ?",
        {previous.id}, decodeRecord<Card>);
    for (auto card : cards) {
        if (!mentionsAny(card, removed)) continue;
        card.meta = markedInvalidated(card.meta);
        updateRecord(db, card);
        invalidateCardDerivations({card.id}, clock.now().unixMillis(), false, db);
    }
}

} // namespace vesk::memory
