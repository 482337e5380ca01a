// Saving an entity that distillation saw in a batch of moments: inserted new
// or merged into the stored one, and linked to the moments it was seen in.
// The moments are checked first inside the same transaction, so a sighting
// drawn from moments that changed or vanished meanwhile stores nothing.

#include "Base/Concurrency/Cancellation.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Schema/EntityLookupRows.h"
#include "Memory/Schema/RecordMappings.h"
#include "Memory/Store/Operations/SourceFence.h"
#include "Memory/Store/SQLiteMemoryStore.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <algorithm>
#include <set>

namespace vesk::memory {

using namespace kit;

void SQLiteMemoryStore::saveObservedEntity(const Entity& entity, const std::vector<Moment>& sourceMoments,
                                           bool inserting, const std::optional<Entity>& expectedIdentity) {
    writer_->write([&](Database& db) {
        if (sourceMoments.empty()) throw CancellationError();
        ObservedSourceFence::validate(sourceMoments, db);

        if (inserting) {
            insertRecord(db, entity);
            rebuildEntityLookup(entity, db);
        } else {
            auto current = fetchRecord<Entity>(db, entity.id);
            if (!current || current->deletedAt) throw CancellationError();
            if (expectedIdentity && !(*expectedIdentity == *current)) throw CancellationError();

            Entity merged = entity;
            merged.aliases = current->aliases;
            std::set<std::string> rejected;
            for (const auto& text : rejectedAliases(*current)) rejected.insert(EntityNaming::normalize(text));
            std::set<std::string> present;
            for (const auto& alias : merged.aliases) present.insert(EntityNaming::normalize(alias));
            for (const auto& alias : entity.aliases) {
                std::string key = EntityNaming::normalize(alias);
                if (rejected.contains(key) || present.contains(key)) continue;
                present.insert(key);
                merged.aliases.push_back(alias);
            }
            merged.lastSeen = std::max(current->lastSeen.value_or(0), entity.lastSeen.value_or(0));
            if (current->firstSeen) {
                merged.firstSeen = entity.firstSeen ? std::min(*current->firstSeen, *entity.firstSeen)
                                                    : *current->firstSeen;
            }
            const CloudContentProvenance none({}, {}, false);
            merged.meta = CloudContentProvenance::recorded(entity.meta)
                              .value_or(none)
                              .merging(CloudContentProvenance::recorded(current->meta).value_or(none))
                              .embedded(entity.meta);
            updateEntityRecord(merged, *clock_, db);
        }

        for (const auto& moment : sourceMoments) {
            db.execute("INSERT OR IGNORE INTO observed_entity_sources (entity_id, moment_id) VALUES (?, ?)",
                       {entity.id, moment.id});
        }
    });
}

} // namespace vesk::memory
