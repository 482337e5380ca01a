// The memory store's entities: writes that keep the name lookup in step, the
// dossier and identity bookkeeping every entity update runs, and the reads
// by id, kind and name.

#include "Base/Json/Reader.h"
#include "Memory/Knowledge/DossierMetadataKeys.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Knowledge/MetadataObject.h"
#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/StatementText.h"
#include "Memory/Store/SQLiteMemoryStore.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr std::array<std::string_view, 5> kDossierKeys{
    DossierMetadataKeys::kSourceRevision, DossierMetadataKeys::kSynthesis, DossierMetadataKeys::kRetryAfter,
    DossierMetadataKeys::kAttemptCount, DossierMetadataKeys::kAttemptAt};
constexpr std::size_t kLookupChunk = 400;

} // namespace

void SQLiteMemoryStore::updateEntityRecord(const Entity& entity, const Clock& clock, Database& db) {
    Entity updated = entity;
    auto previous = fetchRecord<Entity>(db, entity.id);
    if (previous) {
        recordIdentityCorrection(*previous, updated, clock, db);
        updated.summary = previous->summary;
        updated.dossier = previous->dossier;
        updated.dossierUpdatedAt = previous->dossierUpdatedAt;
        updated.dossierCardCount = previous->dossierCardCount;
        updated.dossierSourceIds = previous->dossierSourceIds;
        json::Value meta = metadataObject(updated.meta);
        json::Value storedMeta = metadataObject(previous->meta);
        for (auto key : kDossierKeys) {
            std::string name(key);
            if (storedMeta.contains(name)) {
                meta[name] = storedMeta[name];
            } else {
                meta.erase(name);
            }
        }
        updated.meta = writeMetadata(meta);
    }
    updateRecord(db, updated);
    rebuildEntityLookup(updated, db);
    if (!previous) return;
    if (previous->name == updated.name && previous->kind == updated.kind && previous->aliases == updated.aliases &&
        previous->deletedAt == updated.deletedAt) {
        return;
    }
    std::vector<std::string> ids{updated.id};
    auto neighbours = db.fetchTexts("SELECT src FROM edges WHERE dst = ? UNION SELECT dst FROM edges WHERE src = ?",
                                    {updated.id, updated.id});
    ids.insert(ids.end(), neighbours.begin(), neighbours.end());
    invalidateDossiers(ids, db);
}

void SQLiteMemoryStore::insertEntity(const Entity& entity) {
    writer_->write([&](Database& db) {
        insertRecord(db, entity);
        rebuildEntityLookup(entity, db);
    });
}

void SQLiteMemoryStore::updateEntity(const Entity& entity) {
    writer_->write([&](Database& db) { updateEntityRecord(entity, *clock_, db); });
}

std::optional<Entity> SQLiteMemoryStore::entity(const std::string& id) const {
    return writer_->read([&](Database& db) { return fetchRecord<Entity>(db, id); });
}

std::vector<Entity> SQLiteMemoryStore::entities(const std::optional<EntityKind>& kind) const {
    return writer_->read([&](Database& db) {
        if (kind) {
            return fetchRecords<Entity>(db, "WHERE deleted_at IS NULL AND kind = ? ORDER BY salience DESC",
                                        {std::string(toString(*kind))});
        }
        return fetchRecords<Entity>(db, "WHERE deleted_at IS NULL ORDER BY salience DESC");
    });
}

std::optional<Entity> SQLiteMemoryStore::entityMatching(const std::string& nameOrAlias) const {
    std::string key = EntityNaming::normalize(nameOrAlias);
    if (key.empty()) return std::nullopt;
    auto found = writer_->read([&](Database& db) {
        return db.fetchAll("SELECT entities.* FROM entities JOIN entity_lookup ON entity_lookup.entity_id = "
                           "entities.id WHERE entity_lookup.normalized = ? AND entities.deleted_at IS NULL "
                           "ORDER BY entities.id LIMIT 2",
                           {key}, decodeRecord<Entity>);
    });
    if (found.size() != 1) return std::nullopt;
    return std::move(found.front());
}

std::vector<Entity> SQLiteMemoryStore::entitiesMatching(const std::vector<std::string>& namesOrAliases) const {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const auto& name : namesOrAliases) {
        std::string key = EntityNaming::normalize(name);
        if (key.empty() || !seen.insert(key).second) continue;
        keys.push_back(std::move(key));
    }
    if (keys.empty()) return {};

    auto byKey = writer_->read([&](Database& db) {
        std::map<std::string, std::vector<Entity>> matches;
        for (std::size_t start = 0; start < keys.size(); start += kLookupChunk) {
            const std::size_t end = std::min(keys.size(), start + kLookupChunk);
            StatementArguments arguments(keys.begin() + static_cast<std::ptrdiff_t>(start),
                                         keys.begin() + static_cast<std::ptrdiff_t>(end));
            db.forEachRow("SELECT entities.*, entity_lookup.normalized AS matched_name FROM entity_lookup "
                          "JOIN entities ON entities.id = entity_lookup.entity_id WHERE entity_lookup.normalized IN (" +
                              placeholders(end - start) + ") AND entities.deleted_at IS NULL ORDER BY entities.id",
                          arguments, [&](const Row& row) {
                              matches[row.text("matched_name")].push_back(decodeRecord<Entity>(row));
                          });
        }
        return matches;
    });

    std::vector<Entity> out;
    std::set<std::string> returned;
    for (const auto& key : keys) {
        auto it = byKey.find(key);
        if (it == byKey.end() || it->second.size() != 1) continue;
        const Entity& found = it->second.front();
        if (returned.insert(found.id).second) out.push_back(found);
    }
    return out;
}

std::vector<Entity> SQLiteMemoryStore::entityCandidates(const std::string& nameOrAlias) const {
    std::string key = EntityNaming::normalize(nameOrAlias);
    if (key.empty()) return {};
    return writer_->read([&](Database& db) {
        return db.fetchAll("SELECT DISTINCT entities.* FROM entities\nWHERE entities.deleted_at IS NULL AND "
                           "entities.id IN (\n  SELECT entity_id FROM entity_lookup WHERE normalized = ?\n  UNION\n"
                           "  SELECT entity_id FROM entity_name_forms WHERE normalized = ?\n)",
                           {key, key}, decodeRecord<Entity>);
    });
}

} // namespace vesk::memory
