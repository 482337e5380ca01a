#include "TaskRuntime/General/GeneralTaskPhase.h"
#include "TaskRuntime/General/GeneralTaskStoreError.h"
#include "TaskRuntime/General/StoredGeneralTask.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/Database/TaskDatabase.h"
#include "TaskRuntime/tests/TaskRuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using memory::Database;

TEST(GeneralTaskPhaseTest, RawValuesAreTheExactNamesAndFiveAreTerminal) {
    std::vector<std::string> terminal;
    for (const auto phase : kAllGeneralTaskPhases) {
        EXPECT_EQ(generalTaskPhaseFromString(toString(phase)), phase);
        EXPECT_EQ(json::decode<GeneralTaskPhase>(json::Value(phase)), phase);
        if (isTerminal(phase)) terminal.emplace_back(toString(phase));
    }
    EXPECT_EQ(terminal, (std::vector<std::string>{"completed", "partiallyCompleted", "failed", "cancelled",
                                                  "researchDataErased"}));
    EXPECT_FALSE(generalTaskPhaseFromString("Queued"));
    EXPECT_THROW(json::decode<GeneralTaskPhase>(json::Value("Queued")), json::JsonError);
}

TEST(GeneralTaskStoreErrorTest, CasesCompareByCaseAndCarryTheirRawCode) {
    EXPECT_EQ(GeneralTaskStoreError(GeneralTaskStoreErrorCase::staleRevision).code(), "staleRevision");
    EXPECT_EQ(GeneralTaskStoreError(GeneralTaskStoreErrorCase::missingTask),
              GeneralTaskStoreError(GeneralTaskStoreErrorCase::missingTask));
    EXPECT_FALSE(GeneralTaskStoreError(GeneralTaskStoreErrorCase::missingTask) ==
                 GeneralTaskStoreError(GeneralTaskStoreErrorCase::missingStep));
}

TEST(StoredGeneralTaskTest, RowsReadBackTheirPayloadAndRefuseDisagreement) {
    testing::TemporaryFolder folder;
    auto database = TaskDatabase::open(folder.path() / "tasks.sqlite");
    StoredGeneralTask task;
    task.intent.taskID = UUID::random();
    task.runID = UUID::random();
    task.plan.taskID = task.intent.taskID;
    task.plan.revision = 1;
    task.phase = GeneralTaskPhase::running;
    task.revision = 2;
    task.generation = 1;
    const std::string payload = json::write(json::Value(task));
    EXPECT_NE(payload.find(task.runID.uuidString()), std::string::npos);  // upper-case UUIDs
    const std::string id = task.intent.taskID.uuidString();
    auto insert = [&](const std::string& phase, int revision) {
        database->queue().write([&](Database& db) {
            db.execute("DELETE FROM general_tasks");
            db.execute("INSERT INTO general_tasks VALUES (?, ?, ?, ?, 1, 0, CAST(? AS BLOB))",
                       {id, task.runID.uuidString(), phase, revision, payload});
        });
    };
    insert("running", 2);
    auto row = database->queue().read([&](Database& db) { return fetchGeneralTaskRow(db, task.intent.taskID); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->task, task);
    EXPECT_EQ(row->phase, GeneralTaskPhase::running);
    EXPECT_FALSE(database->queue().read([&](Database& db) { return fetchGeneralTaskRow(db, UUID::random()); }));

    for (const auto& [phase, revision] : std::vector<std::pair<std::string, int>>{{"Running", 2}, {"running", 3}}) {
        insert(phase, revision);
        try {
            database->queue().read([&](Database& db) { return fetchGeneralTaskRow(db, task.intent.taskID); });
            ADD_FAILURE() << phase << " " << revision;
        } catch (const GeneralTaskStoreError& error) {
            EXPECT_EQ(error.errorCase(), GeneralTaskStoreErrorCase::corruptRecord);
        }
    }
}

} // namespace
} // namespace vesk::tasks
