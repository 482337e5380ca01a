#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "TaskRuntime/General/GeneralTaskPhase.h"
#include "VeskKit/Policies/TaskAuthority/GeneralTaskAuthorityManifest.h"
#include "VeskKit/Policies/TaskAuthority/GeneralWorkPlanRevision.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vesk::memory {
class Database;
}

namespace vesk::tasks {

/// The record of a general task, stored whole as the JSON payload of its
/// `general_tasks` row. Only the general task store writes it; the other
/// stores of the task database read the fields below (unknown keys are
/// ignored, so the store's further fields pass through a read).
struct StoredGeneralTask {
    kit::GeneralTaskIntent intent;
    UUID runID;
    kit::GeneralWorkPlanRevision plan;
    std::optional<kit::GeneralTaskAuthorityManifest> grant;
    /// The grant digest recorded when the grant was issued.
    std::optional<std::string> grantSHA256;
    bool approved = false;
    GeneralTaskPhase phase = GeneralTaskPhase::draft;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    std::uint64_t revocationGeneration = 0;

    bool operator==(const StoredGeneralTask&) const = default;

    /// The fields in declaration order: the JSON keys.
    static constexpr auto fields();
};

constexpr auto StoredGeneralTask::fields() {
    using R = StoredGeneralTask;
    return json::fieldList(json::field("intent", &R::intent), json::field("runID", &R::runID),
                           json::field("plan", &R::plan), json::field("grant", &R::grant),
                           json::field("grantSHA256", &R::grantSHA256), json::field("approved", &R::approved),
                           json::field("phase", &R::phase), json::field("revision", &R::revision),
                           json::field("generation", &R::generation),
                           json::field("revocationGeneration", &R::revocationGeneration));
}

void to_json(nlohmann::json& j, const StoredGeneralTask& value);
void from_json(const nlohmann::json& j, StoredGeneralTask& value);

/// A `general_tasks` row as the other stores read it.
struct GeneralTaskRow {
    std::string id;
    GeneralTaskPhase phase = GeneralTaskPhase::draft;
    std::int64_t revision = 0;
    std::int64_t generation = 0;
    StoredGeneralTask task;
};

/// A `general_task_steps` row as the research store reads it.
struct GeneralTaskStepRow {
    std::string id;
    std::string runID;
    /// "running" while the step runs.
    std::string phase;
    std::optional<std::string> currentAttemptID;
};

/// The row of the task `id` inside the caller's access; nothing when there is
/// none. A row whose phase is no phase, whose counters are below 1 or
/// disagree with its payload, or whose payload does not decode throws
/// GeneralTaskStoreError `corruptRecord`.
std::optional<GeneralTaskRow> fetchGeneralTaskRow(memory::Database& db, const UUID& id);

/// The step row `id` inside the caller's access; nothing when there is none.
std::optional<GeneralTaskStepRow> fetchGeneralTaskStepRow(memory::Database& db, const UUID& id);

} // namespace vesk::tasks
