#include "TaskRuntime/General/GeneralTaskStore.h"

#include "TaskRuntime/General/GeneralTaskStoreError.h"
#include "TaskRuntime/tests/GeneralTaskFixture.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

std::optional<GeneralTaskStoreErrorCase> erase(testing::GeneralTaskFixture& f, const UUID& id) {
    try {
        f.seeding->queue().write(
            [&](memory::Database& db) { GeneralTaskStore::markResearchDataErased(id, f.now, db); });
    } catch (const GeneralTaskStoreError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(GeneralTaskStoreTest, ErasingResearchDataMovesOnlyStoppedTasks) {
    for (const auto phase : kAllGeneralTaskPhases) {
        testing::GeneralTaskFixture f;
        f.setPhase(phase);
        const bool erasable = phase == GeneralTaskPhase::draft || phase == GeneralTaskPhase::paused ||
                              (isTerminal(phase) && phase != GeneralTaskPhase::researchDataErased);
        const auto error = erase(f, f.taskID);
        if (phase == GeneralTaskPhase::researchDataErased || erasable) {
            EXPECT_FALSE(error) << toString(phase);
        } else {
            EXPECT_EQ(error, GeneralTaskStoreErrorCase::invalidTransition) << toString(phase);
        }
        const auto revision = f.count("SELECT revision FROM general_tasks");
        EXPECT_EQ(revision, static_cast<std::int64_t>(f.task.revision) + (erasable ? 1 : 0)) << toString(phase);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_events"), erasable ? 1 : 0) << toString(phase);
    }
}

TEST(GeneralTaskStoreTest, ErasingRaisesTheCountersAndKeepsFieldsItDoesNotKnow) {
    testing::GeneralTaskFixture f;
    f.setPhase(GeneralTaskPhase::completed);
    f.sql("UPDATE general_tasks SET payload = CAST(json_set(CAST(payload AS TEXT), '$.createdAt', 12.5) AS BLOB)");
    EXPECT_EQ(erase(f, UUID::random()), GeneralTaskStoreErrorCase::missingTask);
    EXPECT_FALSE(erase(f, f.taskID));

    const auto row = f.seeding->queue().read([&](memory::Database& db) { return fetchGeneralTaskRow(db, f.taskID); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->phase, GeneralTaskPhase::researchDataErased);
    EXPECT_EQ(row->task.revision, f.task.revision + 1);
    EXPECT_EQ(row->task.generation, f.task.generation + 1);
    EXPECT_EQ(row->task.revocationGeneration, f.task.revocationGeneration + 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_tasks WHERE json_extract(CAST(payload AS TEXT), '$.createdAt') = 12.5 "
                      "AND json_extract(CAST(payload AS TEXT), '$.updatedAt') = ?",
                      {f.now.timeIntervalSinceReferenceDate()}),
              1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_runs WHERE phase = 'researchDataErased' AND generation = ?",
                      {static_cast<std::int64_t>(row->task.generation)}),
              1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM general_task_event_order WHERE task_sequence = ?",
                      {static_cast<std::int64_t>(row->task.revision)}),
              1);
}

} // namespace
} // namespace vesk::tasks
