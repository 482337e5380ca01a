#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Time/Date.h"

namespace vesk::memory {
class Database;
}

namespace vesk::tasks {

/// The general task store: the one writer of `general_tasks` and its event
/// log. Only the step that other stores of the task database call inside
/// their own transactions is here so far.
class GeneralTaskStore {
public:
    /// Moves the task to `researchDataErased` inside the caller's write
    /// transaction: from `draft`, `paused` or a terminal phase it raises the
    /// revocation generation (retiring the grant for good), the revision and
    /// the generation by one, sets `updatedAt` to `now`, saves the row against
    /// the revision it loaded and appends the event "research_data_erased";
    /// in `researchDataErased` it changes nothing. Errors (GeneralTaskStoreError):
    /// `missingTask`; `invalidTransition` in any other phase; `staleRevision`
    /// when the guarded save changes no row; `corruptRecord` for a row that
    /// does not read. Fields of the stored document this layer does not know
    /// are kept as they are.
    static void markResearchDataErased(const UUID& taskID, Date now, memory::Database& db);
};

} // namespace vesk::tasks
