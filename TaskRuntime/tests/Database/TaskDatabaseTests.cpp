#include "TaskRuntime/Database/TaskDatabase.h"

#include "Memory/SQLite/DatabaseQueue.h"
#include "Memory/SQLite/SQLiteError.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"
#include "TaskRuntime/tests/TaskRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace vesk::tasks {
namespace {

using memory::Database;
using memory::Row;
using testing::TemporaryFolder;
namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

/// One table as the schema pragmas describe it: its columns ("name TYPE"
/// with NN, PK and DEFAULT as declared), foreign keys ("from -> table(to)
/// CASCADE"), unique constraints and indexes ("name(columns)").
std::string describeTable(Database& db, const std::string& table) {
    std::string out;
    db.forEachRow("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid", {table},
                  [&](const Row& row) {
                      out += row.text("name") + " " + row.text("type");
                      if (row.int64("notnull")) out += " NN";
                      if (row.int64("pk")) out += " PK" + std::to_string(row.int64("pk"));
                      if (auto value = row.optionalText("dflt_value")) out += " DEFAULT " + *value;
                      out += "; ";
                  });
    std::map<std::int64_t, std::string> keys;
    db.forEachRow("SELECT id, \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?) ORDER BY id, seq",
                  {table}, [&](const Row& row) {
                      auto& key = keys[row.int64("id")];
                      key += (key.empty() ? "" : ",") + row.text("from") + "->" + row.text("table") + "." +
                             row.text("to") + " " + row.text("on_delete");
                  });
    for (const auto& [id, key] : keys) out += "FK " + key + "; ";
    std::vector<std::string> indexes;
    db.forEachRow("SELECT name, origin FROM pragma_index_list(?) WHERE origin != 'pk'", {table}, [&](const Row& row) {
        std::string entry = row.text("origin") == "u" ? "UNIQUE(" : row.text("name") + "(";
        std::string columns;
        db.forEachRow("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {row.text("name")},
                      [&](const Row& column) { columns += (columns.empty() ? "" : ",") + column.text("name"); });
        indexes.push_back(entry + columns + ")");
    });
    std::sort(indexes.begin(), indexes.end());
    for (const auto& index : indexes) out += index + "; ";
    return out;
}

// The schema after all seventeen migrations, table by table.
const std::map<std::string, std::string> kExpectedSchema = {
    {"approved_tasks", "id TEXT NN PK1; created_at DOUBLE NN; revision INTEGER NN; payload BLOB NN; "},
    {"approved_task_events",
     "sequence INTEGER PK1; task_id TEXT NN; revision INTEGER NN; phase TEXT NN; occurred_at DOUBLE NN; "
     "FK task_id->approved_tasks.id CASCADE; UNIQUE(task_id,revision); "},
    {"general_tasks",
     "id TEXT NN PK1; run_id TEXT NN; phase TEXT NN; revision INTEGER NN; generation INTEGER NN; created_at "
     "DOUBLE NN; payload BLOB NN; general_tasks_phase(phase,created_at); "},
    {"general_task_runs",
     "id TEXT NN PK1; task_id TEXT NN; generation INTEGER NN; phase TEXT NN; created_at DOUBLE NN; "
     "FK task_id->general_tasks.id CASCADE; "},
    {"general_task_plan_revisions",
     "task_id TEXT NN PK1; revision INTEGER NN PK2; payload BLOB NN; FK task_id->general_tasks.id CASCADE; "},
    {"general_task_grants",
     "id TEXT NN PK1; task_id TEXT NN; revision INTEGER NN; digest TEXT NN; payload BLOB NN; approved INTEGER "
     "NN DEFAULT 0; FK task_id->general_tasks.id CASCADE; "},
    {"general_task_steps",
     "id TEXT NN PK1; run_id TEXT NN; capability_id TEXT NN; phase TEXT NN; revision INTEGER NN; "
     "current_attempt_id TEXT; output_digest TEXT; FK run_id->general_task_runs.id CASCADE; "},
    {"general_task_events",
     "task_id TEXT NN PK1; sequence INTEGER NN PK2; event_version INTEGER NN; event_type TEXT NN; occurred_at "
     "DOUBLE NN; FK task_id->general_tasks.id CASCADE; "},
    {"general_task_controls",
     "command_id TEXT NN PK1; task_id TEXT NN; action TEXT NN; receipt BLOB NN; "
     "FK task_id->general_tasks.id CASCADE; "},
    {"general_task_effects",
     "id TEXT NN PK1; task_id TEXT NN; step_id TEXT NN; payload_digest TEXT NN; grant_id TEXT NN; phase TEXT "
     "NN; provider_receipt BLOB; retry_policy TEXT NN DEFAULT 'never'; first_dispatched_at DOUBLE; "
     "retry_until DOUBLE; FK task_id->general_tasks.id CASCADE; general_effects_task_phase(task_id,phase); "},
    {"general_effect_attempts",
     "id TEXT NN PK1; effect_id TEXT NN; phase TEXT NN; started_at DOUBLE NN; ended_at DOUBLE; "
     "FK effect_id->general_task_effects.id CASCADE; "},
    {"general_consumed_task_permits",
     "nonce TEXT NN PK1; effect_id TEXT NN; consumed_at DOUBLE NN; "
     "FK effect_id->general_task_effects.id CASCADE; "},
    {"general_task_effect_verifications",
     "id TEXT NN PK1; effect_id TEXT NN; verifier_id TEXT NN; evidence_digest TEXT NN; verified_at DOUBLE NN; "
     "FK effect_id->general_task_effects.id CASCADE; general_verifications_effect(effect_id); "},
    {"general_resource_fences", "resource_key TEXT NN PK1; last_fence INTEGER NN; "},
    {"general_resource_leases",
     "resource_key TEXT NN PK1; owner_epoch TEXT NN; owner_id TEXT NN; fencing_token INTEGER NN; lease_until "
     "DOUBLE NN; general_leases_owner(owner_epoch,owner_id); "},
    {"general_task_artifacts",
     "id TEXT NN PK1; task_id TEXT NN; phase TEXT NN; payload BLOB NN; FK task_id->general_tasks.id CASCADE; "
     "general_artifacts_task(task_id,phase); "},
    {"general_task_artifact_verifications",
     "id TEXT NN PK1; artifact_id TEXT NN; level TEXT NN; checked_at DOUBLE NN; payload BLOB NN; "
     "FK artifact_id->general_task_artifacts.id CASCADE; general_artifact_checks(artifact_id,level,checked_at); "},
    {"general_artifact_verification_order",
     "sequence INTEGER PK1; verification_id TEXT NN; "
     "FK verification_id->general_task_artifact_verifications.id CASCADE; UNIQUE(verification_id); "},
    {"general_effect_proposal_bindings",
     "effect_id TEXT NN PK1; proposal_digest TEXT NN; FK effect_id->general_task_effects.id CASCADE; "},
    {"general_effect_budget_reservations",
     "effect_id TEXT NN PK1; task_id TEXT NN; estimated_cost_units INTEGER NN; "
     "FK task_id->general_tasks.id CASCADE; FK effect_id->general_task_effects.id CASCADE; "
     "general_budget_task(task_id); "},
    {"general_effect_rule_uses",
     "effect_id TEXT NN PK1; task_id TEXT NN; rule_id TEXT NN; FK task_id->general_tasks.id CASCADE; "
     "FK effect_id->general_task_effects.id CASCADE; general_rule_use(task_id,rule_id); "},
    {"general_task_event_order",
     "global_sequence INTEGER PK1; task_id TEXT NN; task_sequence INTEGER NN; "
     "FK task_id->general_task_events.task_id CASCADE,task_sequence->general_task_events.sequence CASCADE; "
     "UNIQUE(task_id,task_sequence); "},
    {"general_task_step_attempts",
     "id TEXT NN PK1; step_id TEXT NN; phase TEXT NN; started_at DOUBLE NN; ended_at DOUBLE; "
     "FK step_id->general_task_steps.id CASCADE; general_step_attempts_step(step_id,started_at); "},
    {"general_research_briefs",
     "task_id TEXT NN PK1; step_id TEXT NN PK2; payload BLOB NN; FK task_id->general_tasks.id CASCADE; "},
    {"general_research_page_attempts",
     "id TEXT NN PK1; task_id TEXT NN; step_id TEXT NN; step_attempt_id TEXT NN; requested_url TEXT NN; phase "
     "TEXT NN; failure_class TEXT; started_at DOUBLE NN; ended_at DOUBLE; FK task_id->general_tasks.id CASCADE; "
     "general_research_attempts_task(task_id,step_id); "},
    {"general_research_sources",
     "id TEXT NN PK1; task_id TEXT NN; page_attempt_id TEXT NN; final_url TEXT NN; character_count INTEGER NN; "
     "payload BLOB NN; FK page_attempt_id->general_research_page_attempts.id CASCADE; "
     "FK task_id->general_tasks.id CASCADE; UNIQUE(page_attempt_id); "
     "general_research_sources_task_url(task_id,final_url); "},
    {"general_research_claim_candidates",
     "id TEXT NN PK1; task_id TEXT NN; step_id TEXT NN; source_id TEXT NN; claim_key TEXT NN; payload BLOB NN; "
     "FK source_id->general_research_sources.id CASCADE; FK task_id->general_tasks.id CASCADE; "
     "general_research_claims_task_key(task_id,claim_key); "},
    {"general_artifact_private_text",
     "artifact_id TEXT NN PK1; bytes BLOB NN; stored_at DOUBLE NN; "
     "FK artifact_id->general_task_artifacts.id CASCADE; "},
    {"general_task_private_results",
     "task_id TEXT NN PK1; artifact_id TEXT NN; result_kind TEXT NN; "
     "FK artifact_id->general_task_artifacts.id CASCADE; FK task_id->general_tasks.id CASCADE; "
     "UNIQUE(artifact_id); "},
    {"general_task_projection_log",
     "cursor INTEGER PK1; task_id TEXT NN; task_revision INTEGER NN; event_version INTEGER NN; event_type TEXT "
     "NN; occurred_at DOUBLE NN; general_projection_task(task_id,cursor); "},
    {"background_reasoning_jobs", "id TEXT NN PK1; created_at DOUBLE NN; revision INTEGER NN; payload BLOB NN; "},
};

const std::vector<std::string> kMigrationNames = {
    "approved_tasks_v1",
    "general_tasks_v1",
    "general_effect_contract_v1",
    "general_effect_verifications_v1",
    "general_resource_leases_v1",
    "general_task_artifacts_v1",
    "general_artifact_verification_order_v1",
    "general_effect_proposal_binding_v1",
    "general_effect_local_budget_v1",
    "general_task_event_order_v1",
    "general_task_step_attempts_v1",
    "general_research_checkpoints_v1",
    "general_research_claim_candidates_v1",
    "general_artifact_private_text_v1",
    "general_task_private_results_v1",
    "general_task_projection_tombstones_v1",
    "background_reasoning_jobs_v1",
};

std::vector<std::string> userTables(Database& db) {
    return db.fetchTexts(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name != ? "
        "ORDER BY name",
        {memory::DatabaseMigrator::kBookkeepingTable});
}

TEST(TaskDatabaseTest, MigrationsAreTheSeventeenNamedOnesInOrder) {
    EXPECT_EQ(TaskDatabase::migrator().names(), kMigrationNames);
}

TEST(TaskDatabaseTest, NewDatabaseHasEveryTableColumnKeyAndIndexOfTheSchema) {
    TemporaryFolder folder;
    const auto file = folder.path() / "document-work" / "tasks.sqlite";
    auto database = TaskDatabase::open(file);
    database->queue().read([&](Database& db) {
        std::vector<std::string> expectedTables;
        for (const auto& [table, description] : kExpectedSchema) expectedTables.push_back(table);
        EXPECT_EQ(userTables(db), expectedTables);
        for (const auto& [table, description] : kExpectedSchema) {
            EXPECT_EQ(describeTable(db, table), description) << table;
        }
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
        EXPECT_EQ(TaskDatabase::migrator().appliedMigrations(db).size(), 17u);
        EXPECT_EQ(db.fetchInt64("PRAGMA foreign_keys"), 1);
        EXPECT_EQ(*db.fetchValue("PRAGMA journal_mode")->text(), "delete");
    });
}

TEST(TaskDatabaseTest, FilesAreOwnerOnlyFromCreationAndReopeningChangesNothing) {
    TemporaryFolder folder;
    const auto file = taskDatabaseFile(folder.path(), TaskDatabaseKind::generalWork);
    EXPECT_EQ(file, folder.path() / "general-work" / "tasks.sqlite");
    const mode_t previousMask = ::umask(0);  // a permissive mask must not widen anything
    {
        auto database = TaskDatabase::open(file);
        database->queue().write([](Database& db) {
            db.execute("INSERT INTO approved_tasks(id, created_at, revision, payload) VALUES ('a', 1, 1, x'00')");
        });
    }
    ::umask(previousMask);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // A companion left wider by someone else is narrowed at the next open.
    vesk::testing::writeFile(file.string() + "-journal", "");
    ::chmod((file.string() + "-journal").c_str(), 0644);
    ::chmod(file.c_str(), 0644);
    auto again = TaskDatabase::open(file);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + "-journal"), 0600u);
    again->queue().read([](Database& db) {
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM approved_tasks"), 1);
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM vesk_migrations"), 17);
    });
}

TEST(TaskDatabaseTest, AnythingButAFileURLIsInvalidPlanAndCreatesNothing) {
    TemporaryFolder folder;
    const auto file = folder.path() / "nested" / "tasks.sqlite";
    for (const std::string& url : std::vector<std::string>{"https://example.com" + file.string(), file.string(),
                                  "file://remote-host" + file.string(), std::string("file:relative/tasks.sqlite")}) {
        try {
            ApprovedTaskStore store(url);
            ADD_FAILURE() << url;
        } catch (const ApprovedTaskRuntimeError& error) {
            EXPECT_EQ(error.errorCase(), ApprovedTaskRuntimeError::Case::invalidPlan) << url;
        }
    }
    EXPECT_FALSE(fs::exists(folder.path() / "nested"));
    ApprovedTaskStore store(fileURLOfPath(file));
    EXPECT_EQ(store.revocationPath(), folder.path() / "nested" / "task-privacy-revocations.json");
    EXPECT_FALSE(fs::exists(store.revocationPath()));
}

TEST(TaskDatabaseTest, OlderDatabaseGainsTheLaterMigrationsWithOrderedBackfills) {
    TemporaryFolder folder;
    const auto file = folder.path() / "tasks.sqlite";
    {
        auto queue = memory::DatabaseQueue::open(file.string());
        TaskDatabase::migrator().migrate(*queue, "general_task_artifacts_v1");
        queue->write([](Database& db) {
            db.execute("INSERT INTO general_tasks VALUES ('T1', 'R1', 'running', 1, 1, 0, x'00')");
            db.execute("INSERT INTO general_tasks VALUES ('T2', 'R2', 'running', 1, 1, 0, x'00')");
            db.execute("INSERT INTO general_task_artifacts VALUES ('A', 'T1', 'candidate', x'00')");
            // Verifications: c and b tie on checked_at, so b comes first.
            db.execute("INSERT INTO general_task_artifact_verifications VALUES ('c', 'A', 'structure', 5, x'00')");
            db.execute("INSERT INTO general_task_artifact_verifications VALUES ('a', 'A', 'structure', 9, x'00')");
            db.execute("INSERT INTO general_task_artifact_verifications VALUES ('b', 'A', 'structure', 5, x'00')");
            // Events: by occurred_at, then task, then sequence.
            db.execute("INSERT INTO general_task_events VALUES ('T2', 1, 1, 'created', 10)");
            db.execute("INSERT INTO general_task_events VALUES ('T1', 2, 1, 'started', 20)");
            db.execute("INSERT INTO general_task_events VALUES ('T1', 1, 1, 'created', 10)");
            db.execute("INSERT INTO general_task_events VALUES ('T2', 2, 3, 'started', 10)");
        });
    }
    auto database = TaskDatabase::open(file);
    database->queue().read([](Database& db) {
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM vesk_migrations"), 17);
        EXPECT_EQ(db.fetchTexts("SELECT verification_id FROM general_artifact_verification_order ORDER BY sequence"),
                  (std::vector<std::string>{"b", "c", "a"}));
        EXPECT_EQ(db.fetchInt64("SELECT group_concat(sequence, ',') = '1,2,3' FROM "
                                "(SELECT sequence FROM general_artifact_verification_order ORDER BY sequence)"),
                  1);
        EXPECT_EQ(db.fetchTexts("SELECT task_id || ':' || task_sequence || '@' || global_sequence "
                                "FROM general_task_event_order ORDER BY global_sequence"),
                  (std::vector<std::string>{"T1:1@1", "T2:1@2", "T2:2@3", "T1:2@4"}));
        EXPECT_EQ(db.fetchTexts("SELECT cursor || ' ' || task_id || ' ' || task_revision || ' ' || event_version "
                                "|| ' ' || event_type || ' ' || CAST(occurred_at AS INTEGER) "
                                "FROM general_task_projection_log ORDER BY cursor"),
                  (std::vector<std::string>{"1 T1 1 1 created 10", "2 T2 1 1 created 10", "3 T2 2 3 started 10",
                                            "4 T1 2 1 started 20"}));
    });
}

TEST(TaskDatabaseTest, DeletingTaskRowsCascadesExceptTheProjectionLog) {
    TemporaryFolder folder;
    auto database = TaskDatabase::open(folder.path() / "tasks.sqlite");
    database->queue().write([](Database& db) {
        db.execute("INSERT INTO approved_tasks VALUES ('a', 1, 1, x'00')");
        db.execute("INSERT INTO approved_task_events(task_id, revision, phase, occurred_at) VALUES ('a', 1, 'queued', 1)");
        db.execute("INSERT INTO general_tasks VALUES ('T', 'R', 'running', 1, 1, 0, x'00')");
        db.execute("INSERT INTO general_task_runs VALUES ('R', 'T', 1, 'running', 0)");
        db.execute("INSERT INTO general_task_steps(id, run_id, capability_id, phase, revision) "
                   "VALUES ('S', 'R', 'web.read', 'running', 1)");
        db.execute("INSERT INTO general_task_effects(id, task_id, step_id, payload_digest, grant_id, phase) "
                   "VALUES ('E', 'T', 'S', 'd', 'G', 'planned')");
        db.execute("INSERT INTO general_effect_attempts VALUES ('EA', 'E', 'running', 0, NULL)");
        db.execute("INSERT INTO general_task_events VALUES ('T', 1, 1, 'created', 0)");
        db.execute("INSERT INTO general_task_event_order(task_id, task_sequence) VALUES ('T', 1)");
        db.execute("INSERT INTO general_task_projection_log(task_id, task_revision, event_version, event_type, "
                   "occurred_at) VALUES ('T', 1, 1, 'created', 0)");
    });
    database->queue().write([](Database& db) {
        db.execute("DELETE FROM general_task_effects WHERE id = 'E'");
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM general_effect_attempts"), 0);
        db.execute("DELETE FROM approved_tasks");
        db.execute("DELETE FROM general_tasks");
    });
    database->queue().read([](Database& db) {
        for (const char* table : {"approved_task_events", "general_task_runs", "general_task_steps",
                                  "general_task_events", "general_task_event_order"}) {
            EXPECT_EQ(db.fetchInt64(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
        }
        EXPECT_EQ(db.fetchInt64("SELECT COUNT(*) FROM general_task_projection_log"), 1);
    });
}

TEST(TaskDatabaseTest, CheckAndUniqueConstraintsRefuseBadRows) {
    TemporaryFolder folder;
    auto database = TaskDatabase::open(folder.path() / "tasks.sqlite");
    database->queue().write([](Database& db) {
        db.execute("INSERT INTO approved_tasks VALUES ('a', 1, 1, x'00')");
        db.execute("INSERT INTO approved_task_events(task_id, revision, phase, occurred_at) VALUES ('a', 1, 'queued', 1)");
        db.execute("INSERT INTO general_tasks VALUES ('T', 'R', 'running', 1, 1, 0, x'00')");
        db.execute("INSERT INTO general_task_artifacts VALUES ('A', 'T', 'candidate', x'00')");
        db.execute("INSERT INTO general_task_effects(id, task_id, step_id, payload_digest, grant_id, phase) "
                   "VALUES ('E', 'T', 'S', 'd', 'G', 'planned')");
        db.execute("INSERT INTO general_research_page_attempts VALUES ('P', 'T', 'S', 'SA', 'https://x', 'read', "
                   "NULL, 0, NULL)");
        db.execute("INSERT INTO general_artifact_private_text VALUES ('A', zeroblob(262144), 0)");
    });
    const std::vector<std::string> refused = {
        "INSERT INTO approved_task_events(task_id, revision, phase, occurred_at) VALUES ('a', 1, 'running', 2)",
        "INSERT INTO general_artifact_private_text VALUES ('B', zeroblob(262145), 0)",
        "UPDATE general_artifact_private_text SET bytes = zeroblob(262145)",
        "INSERT INTO general_effect_budget_reservations VALUES ('E', 'T', -1)",
        "INSERT INTO general_research_sources VALUES ('S', 'T', 'P', 'https://x', -1, x'00')",
        "INSERT INTO approved_task_events(task_id, revision, phase, occurred_at) VALUES ('missing', 1, 'x', 1)",
    };
    for (const auto& sql : refused) {
        try {
            database->queue().write([&](Database& db) { db.execute(sql); });
            ADD_FAILURE() << sql;
        } catch (const memory::SQLiteError& error) {
            EXPECT_EQ(error.errorCase(), memory::SQLiteErrorCase::constraint) << sql;
        }
    }
}

} // namespace
} // namespace vesk::tasks
