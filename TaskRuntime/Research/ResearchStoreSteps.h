#pragma once

// Steps the research store's operations share, inside one transaction.
// Internal to the research store's files.

#include "Base/Identifiers/UUID.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/General/StoredGeneralTask.h"
#include "TaskRuntime/Research/GeneralResearchRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {
class Database;
}

namespace vesk::tasks::research {

using Case = GeneralResearchStoreErrorCase;

[[noreturn]] inline void fail(Case errorCase) { throw GeneralResearchStoreError(errorCase); }

/// The brief of the task step; `missingBrief` without a row, `invalidBrief`
/// when it names another task or step. Decoding errors pass unchanged.
GeneralResearchBrief lookupBrief(const UUID& taskID, const UUID& stepID, memory::Database& db);

/// The current-step guard: the task at the expected revision and generation,
/// running and approved under a current grant valid at `now`, with a
/// "research.read" plan step whose row runs under `stepAttemptID`.
/// `staleTask` when the task does not read; `staleStep` otherwise.
StoredGeneralTask guardCurrentStep(const UUID& taskID, const UUID& stepID, const UUID& stepAttemptID,
                                   std::uint64_t expecting, std::uint64_t generation, Date now,
                                   memory::Database& db);

/// Whether the step row of `runID` is running under `attemptID`.
bool stepRunsUnder(const UUID& stepID, const UUID& runID, const UUID& attemptID, memory::Database& db);

/// Every source of the task, all steps, ascending by id; each id column
/// must name its payload (`invalidSource`). Decoding errors pass unchanged.
std::vector<GeneralResearchSource> taskSources(const UUID& taskID, memory::Database& db);

/// The brief has an origin scope of exactly this resource and origin.
bool hasScope(const GeneralResearchBrief& brief, const UUID& resourceID, std::string_view origin);

/// `text` is among `list` as Unicode text.
bool containsText(const std::vector<std::string>& list, std::string_view text);

/// Whether the plan holds a "research.read" step `stepID`.
bool hasResearchStep(const StoredGeneralTask& task, const UUID& stepID);

} // namespace vesk::tasks::research
