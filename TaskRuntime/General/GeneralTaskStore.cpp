#include "TaskRuntime/General/GeneralTaskStore.h"

#include "Base/Json/Coding.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskPayloadColumn.h"
#include "TaskRuntime/General/GeneralTaskStoreError.h"
#include "TaskRuntime/General/StoredGeneralTask.h"

namespace vesk::tasks {

namespace {

using Case = GeneralTaskStoreErrorCase;
using Phase = GeneralTaskPhase;

constexpr std::string_view kEventType = "research_data_erased";
constexpr int kEventVersion = 1;

/// The stored document as written, so fields beyond StoredGeneralTask's
/// survive the rewrite.
json::Value storedDocument(memory::Database& db, const UUID& taskID) {
    const auto payload = db.fetchValue("SELECT payload FROM general_tasks WHERE id = ?", {taskID.uuidString()});
    if (!payload) throw GeneralTaskStoreError(Case::missingTask);
    try {
        return json::parse(payloadDocument(*payload));
    } catch (const std::exception&) {
        throw GeneralTaskStoreError(Case::corruptRecord);
    }
}

/// The three rows of one stored change: the task's event, its place in the
/// global order and the change feed.
void appendEvent(memory::Database& db, const std::string& taskID, std::uint64_t revision, Date occurredAt) {
    const double occurred = occurredAt.timeIntervalSince1970();
    const auto sequence = static_cast<std::int64_t>(revision);
    db.execute("INSERT INTO general_task_events(task_id, sequence, event_version, event_type, occurred_at)\n"
               "VALUES (?, ?, ?, ?, ?)",
               {taskID, sequence, kEventVersion, kEventType, occurred});
    db.execute("INSERT INTO general_task_event_order(task_id, task_sequence) VALUES (?, ?)", {taskID, sequence});
    db.execute("INSERT INTO general_task_projection_log(task_id, task_revision, event_version, event_type, "
               "occurred_at)\nVALUES (?, ?, ?, ?, ?)",
               {taskID, sequence, kEventVersion, kEventType, occurred});
}

} // namespace

void GeneralTaskStore::markResearchDataErased(const UUID& taskID, Date now, memory::Database& db) {
    const auto row = fetchGeneralTaskRow(db, taskID);
    if (!row) throw GeneralTaskStoreError(Case::missingTask);
    switch (row->task.phase) {
    case Phase::researchDataErased:
        return;
    case Phase::draft:
    case Phase::paused:
    case Phase::completed:
    case Phase::partiallyCompleted:
    case Phase::failed:
    case Phase::cancelled:
        break;
    default:
        throw GeneralTaskStoreError(Case::invalidTransition);
    }

    StoredGeneralTask task = row->task;
    const std::uint64_t expected = task.revision;
    task.revocationGeneration += 1;
    task.phase = Phase::researchDataErased;
    task.revision += 1;
    task.generation += 1;

    json::Value document = storedDocument(db, taskID);
    document["revocationGeneration"] = task.revocationGeneration;
    document["phase"] = task.phase;
    document["revision"] = task.revision;
    document["generation"] = task.generation;
    document["updatedAt"] = now.timeIntervalSinceReferenceDate();
    const std::string payload = json::write(document);

    const std::string id = taskID.uuidString();
    db.execute("UPDATE general_tasks SET phase = ?, revision = ?, generation = ?, payload = ?\n"
               "WHERE id = ? AND revision = ?",
               {std::string(toString(task.phase)), static_cast<std::int64_t>(task.revision),
                static_cast<std::int64_t>(task.generation), payloadBlob(payload),
                id, static_cast<std::int64_t>(expected)});
    if (db.changes() != 1) throw GeneralTaskStoreError(Case::staleRevision);
    db.execute("UPDATE general_task_runs SET phase = ?, generation = ? WHERE id = ?",
               {std::string(toString(task.phase)), static_cast<std::int64_t>(task.generation),
                task.runID.uuidString()});
    appendEvent(db, id, task.revision, now);
}

} // namespace vesk::tasks
