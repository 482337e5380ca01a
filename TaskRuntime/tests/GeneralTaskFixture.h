#pragma once

// A task database holding one running general task with an approved grant
// for public research: two public origins under one "research.read" rule,
// and a plan with one research step running under a known step attempt.
// Rows of the general task store are written here directly, as that store
// would leave them.

#include "Base/Json/Coding.h"
#include "Base/tests/TestSupport.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/Database/TaskDatabase.h"
#include "TaskRuntime/Database/TaskFileURL.h"
#include "TaskRuntime/General/StoredGeneralTask.h"

#include <memory>
#include <string>

namespace vesk::tasks::testing {

struct GeneralTaskFixture {
    vesk::testing::TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "general-work" / "tasks.sqlite";
    std::string url = fileURLOfPath(file);
    std::shared_ptr<TaskDatabase> seeding = TaskDatabase::open(file);

    Date now = Date::fromReferenceSeconds(750000000);
    UUID taskID = UUID::random();
    UUID runID = UUID::random();
    UUID stepID = UUID::random();
    UUID attemptID = UUID::random();
    UUID site = UUID::random();
    UUID docs = UUID::random();
    StoredGeneralTask task;

    GeneralTaskFixture() {
        task.intent.taskID = taskID;
        task.intent.requestedOutcome = "Compare the plans";
        task.intent.createdAt = now;
        task.runID = runID;
        task.plan.taskID = taskID;
        task.plan.revision = 1;
        task.plan.steps = {{stepID, {}, "research.read", "Read the pages"}};
        task.approved = true;
        task.phase = GeneralTaskPhase::running;
        task.revision = 3;
        task.generation = 2;
        setGrant(makeGrant());
        sql("INSERT INTO general_tasks(id, run_id, phase, revision, generation, created_at, payload)\n"
            "VALUES (?, ?, 'draft', 1, 1, 0, X'7B7D')",
            {taskID.uuidString(), runID.uuidString()});
        sql("INSERT INTO general_task_runs(id, task_id, generation, phase, created_at) VALUES (?, ?, 1, 'running', 0)",
            {runID.uuidString(), taskID.uuidString()});
        sql("INSERT INTO general_task_steps(id, run_id, capability_id, phase, revision, current_attempt_id)\n"
            "VALUES (?, ?, 'research.read', 'running', 1, ?)",
            {stepID.uuidString(), runID.uuidString(), attemptID.uuidString()});
        save();
    }

    kit::GeneralTaskAuthorityManifest makeGrant() const {
        using Kind = kit::GeneralTaskResourceHandle::Kind;
        using Sink = kit::GeneralTaskDataSink;
        kit::GeneralTaskAuthorityManifest grant;
        grant.schemaVersion = kit::GeneralTaskAuthorityManifest::currentSchemaVersion;
        grant.id = UUID::random();
        grant.taskID = taskID;
        grant.runID = runID;
        grant.policyVersion = 1;
        grant.issuedAt = now.addingTimeInterval(-60);
        grant.expiresAt = now.addingTimeInterval(3600);
        grant.approvedPresentationSHA256 = std::string(64, 'a');
        grant.resources = {{site, Kind::publicOrigin, std::nullopt, std::nullopt, std::nullopt},
                           {docs, Kind::publicOrigin, std::nullopt, std::nullopt, std::nullopt}};
        grant.rules = {{UUID::random(), "research.read", 1, {kit::GeneralTaskOperation::read}, {site, docs},
                        {{Sink::Kind::publicWeb, site}, {Sink::Kind::publicWeb, docs}}, 12}};
        grant.budget = {3600, 100, 12};
        return grant;
    }

    void setGrant(kit::GeneralTaskAuthorityManifest grant) {
        grant.revocationGeneration = task.revocationGeneration;
        task.grantSHA256 = grant.canonicalSHA256();
        task.grant = std::move(grant);
    }

    /// Writes `task` to its row, columns and payload alike.
    void save() {
        const std::string payload = json::write(json::Value(task));
        sql("UPDATE general_tasks SET phase = ?, revision = ?, generation = ?, payload = CAST(? AS BLOB) WHERE id = ?",
            {std::string(toString(task.phase)), static_cast<std::int64_t>(task.revision),
             static_cast<std::int64_t>(task.generation), payload, taskID.uuidString()});
    }

    void setPhase(GeneralTaskPhase phase) {
        task.phase = phase;
        save();
    }

    void sql(const std::string& statement, const memory::StatementArguments& arguments = {}) {
        seeding->queue().write([&](memory::Database& db) { db.execute(statement, arguments); });
    }

    std::int64_t count(const std::string& statement, const memory::StatementArguments& arguments = {}) {
        return seeding->queue().read([&](memory::Database& db) { return db.fetchInt64(statement, arguments); });
    }
};

} // namespace vesk::tasks::testing
