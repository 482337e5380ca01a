#include "TaskRuntime/tests/ApprovedTaskRuntime/RuntimeFixture.h"

namespace vesk::tasks {
namespace {

using namespace vesk::tasks::testing;
using Phase = ApprovedTaskPhase;
using Kind = ApprovedTaskReconciliation::Kind;

/// A runtime that "crashed" with a task stored mid-attempt: the record is
/// seeded as the runtime left it, then a new runtime recovers.
class ApprovedTaskRecoveryTest : public RuntimeFixture {
protected:
    static constexpr std::uint64_t kGeneration = 3;

    StoredApprovedTask seed(const ApprovedTaskPlan& plan, Phase phase,
                            const std::function<void(StoredApprovedTask&)>& change = {}) {
        StoredApprovedTask record;
        record.plan = plan;
        record.generation = kGeneration;
        record.revision = 1;
        record.phase = phase;
        record.grant = grantFor(plan);
        record.attempts = 1;
        record.activeSeconds = 10;
        record.runStartedAt = clock->now().addingTimeInterval(-30);
        record.leaseID = "LEASE";
        record.updatedAt = clock->now();
        if (change) change(record);
        store.insert(record);
        return record;
    }

    static void delivering(StoredApprovedTask& record) {
        int index = 0;
        for (auto format : record.plan.outputFormats) {
            record.staged.push_back(makeArtifact(format, false, "artifact-" + std::to_string(++index)));
        }
        record.requiresReconciliation = true;
    }

    /// The phases written since the seed, oldest first.
    std::vector<std::string> phasesSinceSeed(const std::string& id) {
        auto phases = eventPhases(id);
        phases.erase(phases.begin());
        return phases;
    }
};

TEST_F(ApprovedTaskRecoveryTest, InterruptedWorkSettlesInItsPendingPhaseOrIsQueuedAgain) {
    struct Example {
        Phase left;
        std::optional<Phase> pending;
        Phase settled;
    };
    const std::vector<Example> examples = {
        {Phase::running, std::nullopt, Phase::queued},
        {Phase::validating, std::nullopt, Phase::queued},
        {Phase::recovering, std::nullopt, Phase::queued},
        {Phase::pausing, Phase::paused, Phase::paused},
        {Phase::stopping, Phase::cancelled, Phase::cancelled},
        {Phase::stopping, Phase::failed, Phase::failed},
    };
    int index = 0;
    for (const auto& example : examples) {
        const std::string id = "task-" + std::to_string(++index);
        seed(makePlan(id, index), example.left, [&](StoredApprovedTask& r) {
            r.pendingTerminal = example.pending;
            r.grant.reset();  // a queued task is then refused, so it stays visible
        });
    }
    runtime = makeRuntime();
    runtime->recover();
    index = 0;
    for (const auto& example : examples) {
        const std::string id = "task-" + std::to_string(++index);
        const StoredApprovedTask record = stored(id);
        ASSERT_FALSE(phasesSinceSeed(id).empty()) << id;
        EXPECT_EQ(phasesSinceSeed(id)[0], kit::toString(example.settled)) << id;
        EXPECT_EQ(record.generation, kGeneration + 1) << id;
        EXPECT_EQ(record.activeSeconds, 40) << id;
        EXPECT_FALSE(record.runStartedAt) << id;
        EXPECT_FALSE(record.leaseID) << id;
    }
    // Without a grant the requeued tasks then wait for approval.
    EXPECT_EQ(stored("task-1").phase, Phase::needsApproval);
}

TEST_F(ApprovedTaskRecoveryTest, ARequeuedTaskWithItsGrantStartsAgain) {
    seed(makePlan("task-1"), Phase::running);
    runtime = makeRuntime();
    SnapshotWatcher watcher(*runtime);
    runtime->recover();
    watcher.waitForPhase("task-1", Phase::completed);
    runtime.reset();
    EXPECT_EQ(phasesSinceSeed("task-1"),
              (std::vector<std::string>{"queued", "running", "validating", "delivering", "completed"}));
    EXPECT_EQ(stored("task-1").attempts, 2);
}

TEST_F(ApprovedTaskRecoveryTest, AnInterruptedDeliveryTakesTheOutcomeOfItsReconciliation) {
    struct Example {
        std::string name;
        std::function<ApprovedTaskReconciliation(const std::vector<ApprovedTaskArtifact>&)> outcome;
        Phase settled;
        std::optional<std::string> message;
        bool stillRequiresReconciliation;
    };
    const std::vector<Example> examples = {
        {"delivered", [](const auto& staged) { return ApprovedTaskReconciliation::delivered(markedDelivered(staged)); },
         Phase::completed, std::nullopt, false},
        {"partial",
         [](const auto& staged) {
             return ApprovedTaskReconciliation::partiallyDelivered(markedDelivered({staged[0]}));
         },
         Phase::failed,
         "Some files are ready. The remaining files could not be delivered. Start a new plan to try again.", false},
        {"uncertain", [](const auto&) { return ApprovedTaskReconciliation::uncertain(); }, Phase::failed,
         textOf(Case::reconciliationRequired), true},
        {"throws", [](const auto&) -> ApprovedTaskReconciliation { throw std::runtime_error("unreachable"); },
         Phase::failed, textOf(Case::reconciliationRequired), true},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.name);
        ApprovedTaskPlan plan = makePlan(example.name);
        plan.outputFormats = {ApprovedTaskOutputFormat::pptx, ApprovedTaskOutputFormat::docx};
        seed(plan, Phase::delivering, delivering);
        fake.onReconcile = example.outcome;
        runtime = makeRuntime();
        runtime->recover();
        const StoredApprovedTask record = stored(example.name);
        EXPECT_EQ(phasesSinceSeed(example.name), (std::vector<std::string>{"recovering", std::string(kit::toString(example.settled))}));
        EXPECT_EQ(record.phase, example.settled);
        EXPECT_EQ(record.errorMessage, example.message);
        EXPECT_EQ(record.requiresReconciliation, example.stillRequiresReconciliation);
        EXPECT_EQ(record.generation, kGeneration + 1);
        EXPECT_FALSE(record.snapshot().canRetry);
        store.deleteIDs({example.name});
    }
    EXPECT_EQ(fake.deliveryKeys.back(), "approved-task-throws");
}

TEST_F(ApprovedTaskRecoveryTest, NothingDeliveredQueuesTheTaskWhichDeliversAgain) {
    seed(makePlan("task-1"), Phase::delivering, delivering);
    fake.onReconcile = [](const auto&) { return ApprovedTaskReconciliation::notDelivered(); };
    runtime = makeRuntime();
    SnapshotWatcher watcher(*runtime);
    runtime->recover();
    watcher.waitForPhase("task-1", Phase::completed);
    runtime.reset();
    EXPECT_EQ(phasesSinceSeed("task-1"),
              (std::vector<std::string>{"recovering", "queued", "validating", "delivering", "completed"}));
    EXPECT_EQ(fake.count("generate"), 0);
}

TEST_F(ApprovedTaskRecoveryTest, AnUncertainOutcomeIsAskedAgainAtTheNextRecovery) {
    seed(makePlan("task-1"), Phase::delivering, delivering);
    runtime = makeRuntime();
    runtime->recover();
    runtime = makeRuntime();
    fake.onReconcile = [](const auto& staged) { return ApprovedTaskReconciliation::delivered(markedDelivered(staged)); };
    runtime->recover();
    EXPECT_EQ(fake.count("reconcile"), 2);
    EXPECT_EQ(stored("task-1").phase, Phase::completed);
}

TEST_F(ApprovedTaskRecoveryTest, RevokedTasksAreCancelledAndDismissedOnesLeftAlone) {
    seed(makePlan("revoked"), Phase::paused, [](StoredApprovedTask& r) {
        r.runStartedAt.reset();
        r.leaseID.reset();
    });
    seed(makePlan("revoked-delivering", 2), Phase::delivering, delivering);
    seed(makePlan("dismissed", 3), Phase::running, [](StoredApprovedTask& r) { r.dismissed = true; });
    store.persistRevocations({"revoked", "revoked-delivering"});
    fake.onReconcile = [](const auto&) { return ApprovedTaskReconciliation::notDelivered(); };
    runtime = makeRuntime();
    runtime->recover();

    const StoredApprovedTask revoked = stored("revoked");
    EXPECT_EQ(revoked.phase, Phase::cancelled);
    EXPECT_TRUE(revoked.grant->revoked);
    EXPECT_EQ(revoked.generation, kGeneration);
    const StoredApprovedTask reconciled = stored("revoked-delivering");
    EXPECT_EQ(phasesSinceSeed("revoked-delivering"),
              (std::vector<std::string>{"delivering", "recovering", "cancelled"}));
    EXPECT_TRUE(reconciled.grant->revoked);
    EXPECT_FALSE(reconciled.requiresReconciliation);
    EXPECT_EQ(stored("dismissed").phase, Phase::running);
    EXPECT_EQ(eventPhases("dismissed").size(), 1u);
}

TEST_F(ApprovedTaskRecoveryTest, RecoveryRefusesWhileAWorkerRunsAndAfterALedgerFault) {
    SnapshotWatcher watcher(*runtime);
    fake.generateGate.close();
    prepareAndApprove(makePlan("task-1"));
    fake.generateGate.waitForArrivals(1);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->recover(); }), Case::busy);
    fake.generateGate.open();
    watcher.waitForPhase("task-1", Phase::completed);

    runtime = makeRuntime();
    vesk::testing::writeFile(store.revocationPath(), "[");  // a list that does not read
    EXPECT_ANY_THROW(runtime->recover());
    EXPECT_EQ(runtimeErrorOf([&] { runtime->recover(); }), Case::ledgerUnavailable);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->prepare(makePlan("task-2")); }), Case::busy);
}

TEST_F(ApprovedTaskRecoveryTest, AnOutcomeThatFailsItsChecksDuringRecoveryIsALedgerFault) {
    seed(makePlan("task-1"), Phase::delivering, [](StoredApprovedTask& r) {
        delivering(r);
        r.delivered = markedDelivered(r.staged);
    });
    fake.onReconcile = [](const auto&) { return ApprovedTaskReconciliation::notDelivered(); };
    runtime = makeRuntime();
    EXPECT_EQ(runtimeErrorOf([&] { runtime->recover(); }), Case::invalidArtifacts);
    EXPECT_EQ(runtimeErrorOf([&] { runtime->recover(); }), Case::ledgerUnavailable);
    EXPECT_EQ(stored("task-1").phase, Phase::recovering);
}

TEST(ApprovedTaskArtifactChecksTest, ArtifactsMustMatchThePlanAndTheirLimits) {
    ApprovedTaskPlan plan = makePlan("task-1");
    plan.outputFormats = {ApprovedTaskOutputFormat::pptx, ApprovedTaskOutputFormat::docx};
    plan.maximumOutputBytes = 200;
    const auto pptx = makeArtifact(ApprovedTaskOutputFormat::pptx, true, "p");
    const auto docx = makeArtifact(ApprovedTaskOutputFormat::docx, true, "d");
    auto passes = [&](const std::vector<ApprovedTaskArtifact>& artifacts, bool delivered, bool partial) {
        try {
            ApprovedTaskRuntime::validateArtifacts(artifacts, plan, delivered, partial);
            return true;
        } catch (const ApprovedTaskRuntimeError& error) {
            EXPECT_EQ(error.errorCase(), Case::invalidArtifacts);
            return false;
        }
    };
    auto with = [](ApprovedTaskArtifact artifact, const std::function<void(ApprovedTaskArtifact&)>& change) {
        change(artifact);
        return artifact;
    };
    EXPECT_TRUE(passes({pptx, docx}, true, false));
    EXPECT_FALSE(passes({}, true, false));
    EXPECT_FALSE(passes({pptx, with(pptx, [](auto& a) { a.id = "q"; })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.id = "p"; })}, true, false));
    EXPECT_FALSE(passes({pptx, docx}, false, false));
    EXPECT_TRUE(passes({docx}, true, true));
    EXPECT_FALSE(passes({pptx, docx}, true, true));
    EXPECT_TRUE(passes({pptx, with(docx, [](auto& a) { a.location = "file:///x/Deck.DOCX"; })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.location = "file:///x/Deck.pptx"; })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.location = "https://x/Deck.docx"; })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.displayName = std::string(256, 'n'); })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.sha256 = std::string(64, 'F'); })}, true, false));
    EXPECT_FALSE(passes({pptx, with(docx, [](auto& a) { a.byteCount = 0; })}, true, false));
    EXPECT_TRUE(passes({with(pptx, [](auto& a) { a.byteCount = 100; }), with(docx, [](auto& a) { a.byteCount = 100; })},
                       true, false));
    EXPECT_FALSE(passes({with(pptx, [](auto& a) { a.byteCount = 100; }), with(docx, [](auto& a) { a.byteCount = 101; })},
                        true, false));
}

TEST(ApprovedTaskArtifactChecksTest, DeliveredArtifactsMustBeTheStagedOnes) {
    const auto staged = std::vector{makeArtifact(ApprovedTaskOutputFormat::pptx, false, "p"),
                                    makeArtifact(ApprovedTaskOutputFormat::docx, false, "d")};
    auto delivered = markedDelivered(staged);
    delivered[0].displayName = "Renamed.pptx";
    delivered[0].location = "file:///elsewhere/Renamed.pptx";
    EXPECT_NO_THROW(ApprovedTaskRuntime::validateReceiptIdentity(delivered, staged, false));
    EXPECT_NO_THROW(ApprovedTaskRuntime::validateReceiptIdentity({delivered[1]}, staged, true));
    EXPECT_THROW(ApprovedTaskRuntime::validateReceiptIdentity({delivered[1]}, staged, false), ApprovedTaskRuntimeError);
    EXPECT_THROW(ApprovedTaskRuntime::validateReceiptIdentity(delivered, staged, true), ApprovedTaskRuntimeError);
    delivered[1].sha256 = sha256Of("other");
    EXPECT_THROW(ApprovedTaskRuntime::validateReceiptIdentity(delivered, staged, false), ApprovedTaskRuntimeError);
}

} // namespace
} // namespace vesk::tasks
