// The name lookup rows of an entity: `entity_lookup` holds the key of its
// name and of each alias; `entity_name_forms` the further forms under which
// a person may be mentioned. Both are derived, and rebuilt whole from the
// entity inside the write that changes it, so they never disagree with
// `entities` at a commit.

#include "Memory/Schema/EntityLookupRows.h"

#include "Memory/Knowledge/EntityNaming.h"

#include <set>

namespace vesk::memory {

void rebuildEntityLookup(const kit::Entity& entity, Database& db) {
    // The name-forms table does not exist while the migrations before it run.
    const bool hasNameForms = db.tableExists("entity_name_forms");
    db.execute("DELETE FROM entity_lookup WHERE entity_id = ?", {entity.id});
    if (hasNameForms) db.execute("DELETE FROM entity_name_forms WHERE entity_id = ?", {entity.id});
    if (entity.deletedAt) return;

    std::vector<std::string> texts{entity.name};
    texts.insert(texts.end(), entity.aliases.begin(), entity.aliases.end());

    std::set<std::string> keys;
    for (const auto& text : texts) {
        std::string key = EntityNaming::normalize(text);
        if (key.empty()) continue;
        db.execute("INSERT OR IGNORE INTO entity_lookup (normalized, entity_id) VALUES (?, ?)", {key, entity.id});
        keys.insert(std::move(key));
    }

    if (!hasNameForms || entity.kind != kit::EntityKind::person) return;
    for (const auto& text : texts) {
        for (const auto& form : EntityNaming::nameForms(text)) {
            if (keys.contains(form)) continue;
            db.execute("INSERT OR IGNORE INTO entity_name_forms (normalized, entity_id) VALUES (?, ?)",
                       {form, entity.id});
        }
    }
}

} // namespace vesk::memory
