#pragma once

// The fixture of the runtime's tests: a runtime over a fresh database, a
// scripted executor and a manual clock, with raw reads of what was stored.

#include "Base/Time/ManualClock.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntime.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/tests/TaskRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vesk::tasks::testing {

using Case = ApprovedTaskRuntimeErrorCase;
using Snapshot = kit::ApprovedTaskSnapshot;

template <class F>
Case runtimeErrorOf(F&& f) {
    try {
        f();
    } catch (const ApprovedTaskRuntimeError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no runtime error";
    return Case::invalidPlan;
}

inline std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

inline std::string textOf(Case errorCase) { return std::string(errorDescription(errorCase)); }

class RuntimeFixture : public ::testing::Test {
protected:
    static constexpr double kStart = 1000000;

    TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "document-work" / "tasks.sqlite";
    std::string url = fileURLOfPath(file);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromReferenceSeconds(kStart));
    FakeExecutor fake;
    /// A second handle on the file, for reading and seeding records.
    ApprovedTaskStore store{url};
    std::unique_ptr<ApprovedTaskRuntime> runtime = makeRuntime();

    std::unique_ptr<ApprovedTaskRuntime> makeRuntime() {
        return std::make_unique<ApprovedTaskRuntime>(url, fake.executor(), clock);
    }

    Snapshot prepareAndApprove(const ApprovedTaskPlan& plan) {
        const Snapshot prepared = runtime->prepare(plan);
        return runtime->approve(plan.id, prepared.generation);
    }

    StoredApprovedTask stored(const std::string& id) {
        auto record = store.get(id);
        if (!record) throw std::runtime_error("no stored task " + id);
        return *record;
    }

    /// The phases of the task's event rows, oldest first.
    std::vector<std::string> eventPhases(const std::string& id) {
        return rawConnection(file)->fetchTexts(
            "SELECT phase FROM approved_task_events WHERE task_id = ? ORDER BY sequence", {id});
    }

    /// A valid grant for `plan` approved at the clock's time.
    StoredApprovedTask::Grant grantFor(const ApprovedTaskPlan& plan) {
        const Date now = clock->now();
        return {plan.manifestSHA256(), now, now.addingTimeInterval(86400), 1, false};
    }
};

} // namespace vesk::tasks::testing
