// Merging one entity into another, and the search for pairs of live
// entities that look like one.

#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <algorithm>
#include <map>
#include <set>

namespace vesk::memory {

using namespace kit;

namespace {

constexpr int kDuplicateReadLimit = 2000;

std::set<std::string> lookupKeys(const Entity& entity) {
    std::set<std::string> keys{EntityNaming::normalize(entity.name)};
    for (const auto& alias : entity.aliases) keys.insert(EntityNaming::normalize(alias));
    return keys;
}

/// The earlier (or later) of two optional times; the one that is set when
/// only one is.
std::optional<std::int64_t> pick(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b,
                                 bool earliest) {
    if (a && b) return earliest ? std::min(*a, *b) : std::max(*a, *b);
    return a ? a : b;
}

/// Why two entities look like one, or nothing.
std::optional<std::string> duplicateReason(const Entity& a, const Entity& b) {
    std::set<std::string> keysA = lookupKeys(a);
    for (const auto& key : lookupKeys(b)) {
        if (keysA.contains(key)) return "shares a name or alias";
    }
    if (a.kind != EntityKind::person) return std::nullopt;
    if (EntityNaming::couldBeSamePerson(a.name, b.name)) return "same person name in a different form";
    return std::nullopt;
}

} // namespace

void SQLiteMemoryStore::mergeEntity(const std::string& sourceId, const std::string& targetId, std::int64_t at) {
    if (sourceId == targetId) return;
    writer_->write([&](Database& db) {
        auto source = fetchRecord<Entity>(db, sourceId);
        auto target = fetchRecord<Entity>(db, targetId);
        if (!source || !target || source->kind != target->kind) return;
        // Folding into a deleted target would mark the source deleted too and
        // leave neither name findable: the merge is refused as a no-op.
        if (target->deletedAt) return;

        Entity merged = *target;
        std::set<std::string> targetKeys = lookupKeys(*target);
        std::vector<std::string> incoming{source->name};
        incoming.insert(incoming.end(), source->aliases.begin(), source->aliases.end());
        for (const auto& text : incoming) {
            if (!targetKeys.contains(EntityNaming::normalize(text))) merged.aliases.push_back(text);
        }
        merged.firstSeen = pick(source->firstSeen, target->firstSeen, true);
        merged.lastSeen = pick(source->lastSeen, target->lastSeen, false);
        merged.salience = std::max(source->salience, target->salience);

        const CloudContentProvenance none({}, {}, false);
        CloudContentProvenance provenance = CloudContentProvenance::recorded(source->meta).value_or(none).merging(
            CloudContentProvenance::recorded(target->meta).value_or(none));
        merged.meta = provenance.embedded(target->meta);
        merged.meta = mergingIdentityRejections(*source, merged);
        updateRecord(db, merged);

        db.execute("INSERT OR IGNORE INTO card_entities (card_id, entity_id) "
                   "SELECT card_id, ? FROM card_entities WHERE entity_id = ?",
                   {targetId, sourceId});
        db.execute("DELETE FROM card_entities WHERE entity_id = ?", {sourceId});
        db.execute("INSERT OR IGNORE INTO observed_entity_sources (entity_id, moment_id) "
                   "SELECT ?, moment_id FROM observed_entity_sources WHERE entity_id = ?",
                   {targetId, sourceId});
        db.execute("DELETE FROM observed_entity_sources WHERE entity_id = ?", {sourceId});
        db.execute("UPDATE edges SET src = ? WHERE src = ?", {targetId, sourceId});
        db.execute("UPDATE edges SET dst = ? WHERE dst = ?", {targetId, sourceId});
        db.execute("DELETE FROM edges WHERE src = dst");

        Entity absorbed = *source;
        absorbed.deletedAt = at;
        updateRecord(db, absorbed);
        rebuildEntityLookup(absorbed, db);
        rebuildEntityLookup(merged, db);
        invalidateDossiers({sourceId, targetId}, db);
    });
}

std::vector<DuplicateEntityPair> SQLiteMemoryStore::duplicateEntityCandidates(int limit) const {
    auto live = writer_->read([&](Database& db) {
        return fetchRecords<Entity>(db, "WHERE deleted_at IS NULL ORDER BY salience DESC LIMIT ?",
                                    {std::int64_t{kDuplicateReadLimit}});
    });
    std::map<EntityKind, std::vector<const Entity*>> groups;
    for (const auto& entity : live) groups[entity.kind].push_back(&entity);

    std::vector<DuplicateEntityPair> pairs;
    for (const auto& [kind, group] : groups) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            for (std::size_t j = i + 1; j < group.size(); ++j) {
                if (static_cast<int>(pairs.size()) >= limit) return pairs;
                if (auto reason = duplicateReason(*group[i], *group[j])) {
                    pairs.push_back(DuplicateEntityPair{*group[i], *group[j], std::move(*reason)});
                }
            }
        }
    }
    return pairs;
}

} // namespace vesk::memory
