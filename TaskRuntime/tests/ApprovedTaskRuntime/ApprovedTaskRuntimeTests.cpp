#include "TaskRuntime/tests/ApprovedTaskRuntime/RuntimeFixture.h"

#include "Base/Concurrency/Task.h"
#include "Base/Json/Coding.h"

#include <thread>

namespace vesk::tasks {
namespace {

using namespace vesk::tasks::testing;
using Phase = ApprovedTaskPhase;

class ApprovedTaskRuntimeTest : public RuntimeFixture {};

TEST_F(ApprovedTaskRuntimeTest, AnApprovedTaskRunsThroughTheFiveStepsAndDelivers) {
    SnapshotWatcher watcher(*runtime);
    prepareAndApprove(makePlan("task-1"));
    const Snapshot done = watcher.waitForPhase("task-1", Phase::completed);
    ASSERT_EQ(done.artifacts.size(), 1u);
    EXPECT_TRUE(done.artifacts[0].isDelivered);
    EXPECT_EQ(done.generation, 2u);
    EXPECT_FALSE(done.errorMessage);
    runtime.reset();  // the worker has wound down
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"generate", "validate", "preflight", "commit"}));
    EXPECT_EQ(fake.deliveryKeys, (std::vector<std::string>{"approved-task-task-1"}));
    EXPECT_EQ(eventPhases("task-1"), (std::vector<std::string>{"awaitingApproval", "queued", "running", "validating",
                                                               "delivering", "completed"}));
    const StoredApprovedTask record = stored("task-1");
    EXPECT_EQ(record.attempts, 1);
    EXPECT_FALSE(record.leaseID);
    EXPECT_FALSE(record.runStartedAt);
    EXPECT_FALSE(record.requiresReconciliation);
    EXPECT_EQ(record.grant->planHash, record.plan.manifestSHA256());
    EXPECT_EQ(record.grant->expiresAt, Date::fromReferenceSeconds(kStart + 86400));
}

TEST_F(ApprovedTaskRuntimeTest, TasksRunOneAtATime) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    prepareAndApprove(makePlan("first", 2000));
    prepareAndApprove(makePlan("second", 1000));
    fake.generateGate.waitForArrivals(1);
    EXPECT_EQ(runtime->snapshot("first")->phase, Phase::running);
    EXPECT_EQ(runtime->snapshot("second")->phase, Phase::queued);
    fake.generateGate.open();
    watcher.waitFor([](const auto& list) {
        return list.size() == 2 && list[0].phase == Phase::completed && list[1].phase == Phase::completed;
    });
    EXPECT_EQ(fake.count("generate"), 2);
}

TEST_F(ApprovedTaskRuntimeTest, TheSchedulerPicksTheOldestQueuedTaskThenTheSmallerId) {
    store.insert([&] {
        StoredApprovedTask record;
        record.plan = makePlan("b", 500);
        record.generation = 2;
        record.revision = 1;
        record.phase = Phase::queued;
        record.grant = grantFor(record.plan);
        record.updatedAt = clock->now();
        return record;
    }());
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    prepareAndApprove(makePlan("a", 500));
    fake.generateGate.waitForArrivals(1);
    EXPECT_EQ(runtime->snapshot("a")->phase, Phase::running);
    EXPECT_EQ(runtime->snapshot("b")->phase, Phase::queued);
    fake.generateGate.open();
    watcher.waitForPhase("b", Phase::completed);
}

TEST_F(ApprovedTaskRuntimeTest, PausingDuringGenerateDiscardsTheResultAndResumeStartsAgain) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    const Snapshot approved = prepareAndApprove(makePlan("task-1"));
    fake.generateGate.waitForArrivals(1);
    const Snapshot pausing = runtime->pause("task-1", approved.generation);
    EXPECT_EQ(pausing.phase, Phase::pausing);
    EXPECT_EQ(pausing.generation, approved.generation + 1);
    const Snapshot paused = watcher.waitForPhase("task-1", Phase::paused);
    EXPECT_TRUE(stored("task-1").staged.empty());
    fake.generateGate.open();
    runtime->resume("task-1", paused.generation);
    watcher.waitForPhase("task-1", Phase::completed);
    EXPECT_EQ(fake.count("generate"), 2);
    EXPECT_EQ(stored("task-1").attempts, 2);
}

TEST_F(ApprovedTaskRuntimeTest, StoppingTheRunningTaskCancelsItAndRevokesTheGrant) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    const Snapshot approved = prepareAndApprove(makePlan("task-1"));
    fake.generateGate.waitForArrivals(1);
    EXPECT_EQ(runtime->stop("task-1", approved.generation).phase, Phase::stopping);
    watcher.waitForPhase("task-1", Phase::cancelled);
    const StoredApprovedTask record = stored("task-1");
    EXPECT_TRUE(record.grant->revoked);
    EXPECT_EQ(record.pendingTerminal, Phase::cancelled);
    EXPECT_EQ(fake.count("commit"), 0);
}

TEST_F(ApprovedTaskRuntimeTest, TheWatchdogEndsAStuckAttemptAboveItsWorkLimit) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    prepareAndApprove(makePlan("task-1"));
    fake.generateGate.waitForArrivals(1);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(seconds(600));
    const Snapshot failed = watcher.waitForPhase("task-1", Phase::failed);
    EXPECT_EQ(failed.errorMessage, textOf(Case::budgetReached));
    EXPECT_FALSE(failed.canRetry);
    const StoredApprovedTask record = stored("task-1");
    EXPECT_TRUE(record.grant->revoked);
    EXPECT_EQ(record.activeSeconds, 1200);  // the maximum, plus the attempt's time once more
    EXPECT_EQ(fake.count("commit"), 0);
}

TEST_F(ApprovedTaskRuntimeTest, TheWatchdogGetsAtLeastAMillisecond) {
    const ApprovedTaskPlan plan = makePlan("task-1");
    runtime->prepare(plan);
    StoredApprovedTask record = stored("task-1");
    record.activeSeconds = 599.9995;
    record.revision = 2;
    store.save(record, 1);
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    runtime->approve("task-1", 1);
    fake.generateGate.waitForArrivals(1);
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(seconds(0.0009));
    EXPECT_EQ(clock->sleeperCount(), 1u);
    clock->advance(seconds(0.0001));
    watcher.waitForPhase("task-1", Phase::failed);
}

TEST_F(ApprovedTaskRuntimeTest, AttemptFailuresSetTheirMessages) {
    struct Example {
        std::function<void(FakeExecutor&)> script;
        std::string message;
    };
    const std::vector<Example> examples = {
        {[](FakeExecutor& f) {
             f.onGenerate = [](const ApprovedTaskPlan&) {
                 return std::vector{makeArtifact(ApprovedTaskOutputFormat::pptx, false, "a"),
                                    makeArtifact(ApprovedTaskOutputFormat::pptx, false, "b")};
             };
         },
         textOf(Case::invalidArtifacts)},
        {[](FakeExecutor& f) {
             f.onGenerate = [](const ApprovedTaskPlan&) -> std::vector<ApprovedTaskArtifact> {
                 throw std::runtime_error("renderer crashed");
             };
         },
         "The document could not be completed. Your original file was not changed."},
    };
    int index = 0;
    for (const auto& example : examples) {
        example.script(fake);
        const std::string id = "task-" + std::to_string(++index);
        SnapshotWatcher watcher(*runtime);
        prepareAndApprove(makePlan(id));
        const Snapshot failed = watcher.waitForPhase(id, Phase::failed);
        EXPECT_EQ(failed.errorMessage, example.message);
        EXPECT_TRUE(failed.canRetry);
    }
    EXPECT_EQ(fake.count("reconcile"), 0);
    EXPECT_EQ(fake.count("commit"), 0);
}

TEST_F(ApprovedTaskRuntimeTest, AFailedCommitIsReconciledAndARetryStartsAtValidation) {
    bool commitFails = true;
    fake.onCommit = [&](const std::vector<ApprovedTaskArtifact>& staged) {
        if (commitFails) throw std::runtime_error("disk full");
        return markedDelivered(staged);
    };
    fake.onReconcile = [](const auto&) { return ApprovedTaskReconciliation::notDelivered(); };
    SnapshotWatcher watcher(*runtime);
    prepareAndApprove(makePlan("task-1"));
    const Snapshot failed = watcher.waitFor([](const auto& list) {
        return !list.empty() && list[0].phase == Phase::failed && list[0].errorMessage == "The files could not be delivered. You can try again.";
    })[0];
    EXPECT_TRUE(failed.canRetry);
    EXPECT_EQ(fake.count("reconcile"), 1);
    commitFails = false;
    runtime->retry("task-1", failed.generation);
    watcher.waitForPhase("task-1", Phase::completed);
    runtime.reset();
    EXPECT_EQ(fake.count("generate"), 1);
    EXPECT_EQ(eventPhases("task-1"),
              (std::vector<std::string>{"awaitingApproval", "queued", "running", "validating", "delivering", "failed",
                                        "recovering", "failed", "queued", "validating", "delivering", "completed"}));
}

TEST_F(ApprovedTaskRuntimeTest, AnUncertainDeliveryBlocksRetryAndDismissal) {
    fake.onCommit = [](const auto&) -> std::vector<ApprovedTaskArtifact> { throw std::runtime_error("lost"); };
    SnapshotWatcher watcher(*runtime);
    prepareAndApprove(makePlan("task-1"));
    watcher.waitForPhase("task-1", Phase::recovering);
    const Snapshot failed = watcher.waitForPhase("task-1", Phase::failed);
    EXPECT_EQ(failed.errorMessage, textOf(Case::reconciliationRequired));
    EXPECT_FALSE(failed.canRetry);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->retry("task-1", failed.generation); }), Case::invalidTransition);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->dismiss("task-1", failed.generation); }), Case::invalidTransition);
    EXPECT_TRUE(stored("task-1").requiresReconciliation);
}

TEST_F(ApprovedTaskRuntimeTest, TheSchedulerRefusesQueuedTasksWithoutBudgetOrGrantAndStartsTheNext) {
    auto seed = [&](const std::string& id, double createdAt, auto change) {
        StoredApprovedTask record;
        record.plan = makePlan(id, createdAt);
        record.generation = 2;
        record.revision = 1;
        record.phase = Phase::queued;
        record.grant = grantFor(record.plan);
        record.updatedAt = clock->now();
        change(record);
        store.insert(record);
    };
    seed("used-up", 1, [](StoredApprovedTask& r) { r.attempts = 3; });
    seed("expired", 2, [](StoredApprovedTask& r) { r.grant->expiresAt = r.grant->approvedAt; });
    seed("changed", 3, [](StoredApprovedTask& r) { r.grant->planHash = sha256Of("other"); });
    SnapshotWatcher watcher(*runtime);
    prepareAndApprove(makePlan("fresh", 4));
    watcher.waitForPhase("fresh", Phase::completed);
    const Snapshot usedUp = *runtime->snapshot("used-up");
    EXPECT_EQ(usedUp.phase, Phase::failed);
    EXPECT_EQ(usedUp.errorMessage, textOf(Case::budgetReached));
    EXPECT_EQ(usedUp.generation, 2u);
    for (const char* id : {"expired", "changed"}) {
        EXPECT_EQ(runtime->snapshot(id)->phase, Phase::needsApproval) << id;
        EXPECT_EQ(runtime->snapshot(id)->errorMessage, textOf(Case::expiredGrant)) << id;
    }
}

TEST_F(ApprovedTaskRuntimeTest, ResumeAfterTheGrantExpiredAsksForApprovalWithoutAnError) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    prepareAndApprove(makePlan("running", 1));
    fake.generateGate.waitForArrivals(1);
    const Snapshot queued = prepareAndApprove(makePlan("waiting", 2));
    EXPECT_EQ(queued.phase, Phase::queued);
    const Snapshot paused = runtime->pause("waiting", queued.generation);
    EXPECT_EQ(paused.phase, Phase::paused);
    clock->set(Date::fromReferenceSeconds(kStart + 86400));
    const Snapshot resumed = runtime->resume("waiting", paused.generation);
    EXPECT_EQ(resumed.phase, Phase::needsApproval);
    EXPECT_EQ(resumed.errorMessage, textOf(Case::expiredGrant));
    EXPECT_EQ(resumed.generation, paused.generation + 1);
    const Snapshot approved = runtime->approve("waiting", resumed.generation);
    EXPECT_EQ(approved.phase, Phase::queued);
    EXPECT_FALSE(approved.errorMessage);
    fake.generateGate.open();
    watcher.waitForPhase("waiting", Phase::completed);
}

TEST_F(ApprovedTaskRuntimeTest, ATaskWithItsOnlyAttemptPausedCannotResume) {
    ApprovedTaskPlan plan = makePlan("task-1");
    plan.maximumAttempts = 1;
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    const Snapshot approved = prepareAndApprove(plan);
    fake.generateGate.waitForArrivals(1);
    runtime->pause("task-1", approved.generation);
    const Snapshot paused = watcher.waitForPhase("task-1", Phase::paused);
    const StoredApprovedTask before = stored("task-1");
    EXPECT_EQ(runtimeErrorOf([&] { runtime->resume("task-1", paused.generation); }), Case::budgetReached);
    EXPECT_EQ(stored("task-1"), before);
}

TEST_F(ApprovedTaskRuntimeTest, ControlActionsCheckGenerationIdentityAndPhaseBeforeWriting) {
    const Snapshot prepared = runtime->prepare(makePlan("task-1"));
    const auto eventsBefore = eventPhases("task-1");
    const std::uint64_t old = prepared.generation - 1;
    EXPECT_EQ(runtimeErrorOf([&] { runtime->approve("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->pause("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->resume("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->retry("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->stop("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->dismiss("task-1", old); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->approve("nobody", 1); }), Case::missingTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->stop("nobody", 1); }), Case::missingTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->pause("task-1", 1); }), Case::invalidTransition);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->resume("task-1", 1); }), Case::invalidTransition);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->dismiss("task-1", 1); }), Case::invalidTransition);
    EXPECT_EQ(eventPhases("task-1"), eventsBefore);

    // A stop works from any phase but the two finished ones.
    const Snapshot stopped = runtime->stop("task-1", 1);
    EXPECT_EQ(stopped.phase, Phase::cancelled);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->stop("task-1", stopped.generation); }), Case::invalidTransition);
    runtime->dismiss("task-1", stopped.generation);
    EXPECT_TRUE(runtime->list(false).empty());
    EXPECT_TRUE(runtime->list(true)[0].isDismissed);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->prepare(makePlan("task-1")); }), Case::staleTask);
}

TEST_F(ApprovedTaskRuntimeTest, PlansOutOfBoundsAreInvalid) {
    EXPECT_NO_THROW(ApprovedTaskRuntime::validatePlan(makePlan("ok")));
    const std::vector<std::function<void(ApprovedTaskPlan&)>> changes = {
        [](auto& p) { p.id = "has space"; },
        [](auto& p) { p.id = std::string(129, 'a'); },
        [](auto& p) { p.source.id = ""; },
        [](auto& p) { p.title = " \n "; },
        [](auto& p) { p.title = std::string(181, 'a'); },
        [](auto& p) { p.summary = ""; },
        [](auto& p) { p.destination.displayName = std::string(256, 'a'); },
        [](auto& p) { p.source.sha256 = sha256Of("x").substr(1) + "A"; },
        [](auto& p) { p.outputFormats = {}; },
        [](auto& p) { p.outputFormats = {ApprovedTaskOutputFormat::docx, ApprovedTaskOutputFormat::docx}; },
        [](auto& p) { p.details = std::vector<std::string>(13, "d"); },
        [](auto& p) { p.details = {std::string(501, 'd')}; },
        [](auto& p) { p.requestData = std::vector<std::uint8_t>(65537); },
        [](auto& p) { p.maximumOutputBytes = 0; },
        [](auto& p) { p.maximumOutputBytes = 104857601; },
        [](auto& p) { p.maximumAttempts = 0; },
        [](auto& p) { p.maximumAttempts = 6; },
        [](auto& p) { p.maximumActiveSeconds = 0; },
        [](auto& p) { p.maximumActiveSeconds = -1; },
        [](auto& p) { p.maximumActiveSeconds = 1800.5; },
        [](auto& p) { p.maximumActiveSeconds = std::numeric_limits<double>::infinity(); },
        [](auto& p) { p.createdAt = Date::fromReferenceSeconds(std::nan("")); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ApprovedTaskPlan plan = makePlan("ok");
        changes[i](plan);
        EXPECT_EQ(runtimeErrorOf([&] { ApprovedTaskRuntime::validatePlan(plan); }), Case::invalidPlan) << i;
    }
    ApprovedTaskPlan limits = makePlan("ok");
    limits.maximumActiveSeconds = 1800;
    limits.details = std::vector<std::string>(12, std::string(500, 'd'));
    limits.title = std::string(180, 'a');
    limits.title.replace(0, 2, "\xC3\xA9");  // one character of two bytes: 179 characters
    EXPECT_NO_THROW(ApprovedTaskRuntime::validatePlan(limits));
}

TEST_F(ApprovedTaskRuntimeTest, ANewSubscriberGetsTheCurrentListAtOnce) {
    auto stream = runtime->snapshots();
    EXPECT_EQ(stream.next(), std::vector<Snapshot>{});
    runtime->prepare(makePlan("task-1"));
    auto next = stream.next();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->size(), 1u);
    EXPECT_EQ((*next)[0].phase, Phase::awaitingApproval);
}

TEST_F(ApprovedTaskRuntimeTest, PurgeErasesMatchingTasksAndLeavesNoRevocations) {
    runtime->prepare(makePlan("old", 10));
    runtime->prepare(makePlan("new", 20));
    EXPECT_TRUE(runtime->purgeCreatedSince(Date::fromReferenceSeconds(30)).empty());
    EXPECT_FALSE(std::filesystem::exists(store.revocationPath()));

    const auto purged = runtime->purgeCreatedBefore(Date::fromReferenceSeconds(20));
    ASSERT_EQ(purged.size(), 1u);
    EXPECT_EQ(purged[0].id, "old");
    EXPECT_FALSE(store.get("old"));
    EXPECT_TRUE(store.get("new"));
    EXPECT_TRUE(store.revokedIDs().empty());
    EXPECT_EQ(vesk::testing::readFile(store.revocationPath()), "[]");
    EXPECT_EQ(runtime->purgeCreatedSince(std::nullopt).size(), 1u);
    EXPECT_TRUE(runtime->list(true).empty());
}

TEST_F(ApprovedTaskRuntimeTest, PurgeStopsTheRunningTaskAndHoldsNewWorkUntilItEnds) {
    FakeExecutor& f = fake;
    Gate stubborn(false, true);  // a generate that does not notice cancellation
    f.onGenerate = [&](const ApprovedTaskPlan& plan) {
        stubborn.pass();
        return std::vector{makeArtifact(plan.outputFormats[0], false)};
    };
    SnapshotWatcher watcher(*runtime);
    prepareAndApprove(makePlan("task-1"));
    stubborn.waitForArrivals(1);
    auto purge = spawn([&] { return runtime->purgeCreatedSince(std::nullopt); });
    watcher.waitForPhase("task-1", Phase::stopping);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->prepare(makePlan("task-2")); }), Case::busy);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->purgeCreatedSince(std::nullopt); }), Case::busy);
    stubborn.open();
    EXPECT_EQ(purge.value().size(), 1u);
    EXPECT_TRUE(runtime->list(true).empty());
    EXPECT_EQ(fake.count("commit"), 0);
    EXPECT_NO_THROW(runtime->prepare(makePlan("task-2")));
}

TEST_F(ApprovedTaskRuntimeTest, ExportWritesEveryRecordWithIsoDates) {
    runtime->prepare(makePlan("task-1", 0));
    const std::string exported = runtime->exportState();
    const json::Value parsed = json::parse(exported);
    ASSERT_TRUE(parsed.is_array());
    EXPECT_EQ(parsed[0]["updatedAt"], "2001-01-12T13:46:40Z");
    EXPECT_EQ(parsed[0]["plan"]["createdAt"], "2001-01-01T00:00:00Z");
    EXPECT_NE(exported.find("\n    \"activeSeconds\" : 0,"), std::string::npos) << exported;
}

TEST_F(ApprovedTaskRuntimeTest, AFailedWriteStopsAllWorkForTheRuntimesLife) {
    const Snapshot prepared = runtime->prepare(makePlan("task-1"));
    runtime->prepare(makePlan("task-2"));
    rawConnection(file)->execute("UPDATE approved_tasks SET revision = 9 WHERE id = 'task-1'");
    EXPECT_EQ(runtimeErrorOf([&] { runtime->stop("task-1", prepared.generation); }), Case::staleTask);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->approve("task-2", 1); }), Case::invalidTransition);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->prepare(makePlan("task-3")); }), Case::busy);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->recover(); }), Case::ledgerUnavailable);
    EXPECT_EQ(runtime->list(false).size(), 2u);
    EXPECT_EQ(runtime->stop("task-2", 1).phase, Phase::cancelled);

    runtime = makeRuntime();  // a new runtime starts without the fault
    EXPECT_NO_THROW(runtime->prepare(makePlan("task-3")));
    EXPECT_NO_THROW(runtime->approve("task-3", 1));
}

} // namespace
} // namespace vesk::tasks
