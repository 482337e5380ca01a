#pragma once

#include "Memory/SQLite/Database.h"
#include "VeskKit/Records/Entity.h"

namespace vesk::memory {

/// Rewrites one entity's rows of `entity_lookup` and, when that table
/// exists, `entity_name_forms`: the lookup keys of its name and aliases,
/// and for a person the further name forms. A deleted entity keeps no
/// rows. Runs inside the caller's write transaction; throws the database's
/// error.
void rebuildEntityLookup(const kit::Entity& entity, Database& db);

} // namespace vesk::memory
