// The execution side of the runtime: scheduling, the worker that takes one
// attempt through the executor's steps, the watchdog, and the steps that
// settle an attempt.

#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntime.h"

#include "Base/Identifiers/UUID.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/ApprovedTaskRuntime/RuntimeJob.h"

#include <chrono>
#include <cmath>

namespace vesk::tasks {

namespace {

using Case = ApprovedTaskRuntimeErrorCase;
using Phase = kit::ApprovedTaskPhase;

/// The smallest time limit a watchdog is given.
constexpr double kMinimumWatchdogSeconds = 0.001;

std::string textOf(Case errorCase) { return std::string(errorDescription(errorCase)); }

/// The case of a runtime error held by `error`, or nothing for other errors.
std::optional<Case> runtimeCaseOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApprovedTaskRuntimeError& runtimeError) {
        return runtimeError.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void ApprovedTaskRuntime::startNext() {
    if (worker_ || recovering_ || purging_ || ledgerFault_ || shuttingDown_) return;
    for (StoredApprovedTask& record : store_->all()) {
        if (record.phase != Phase::queued) continue;
        std::exception_ptr refusal;
        try {
            checkBudget(record);
            checkGrant(record);
        } catch (...) {
            refusal = std::current_exception();
        }
        if (refusal) {
            const auto refusalCase = runtimeCaseOf(refusal);
            record.phase = refusalCase == Case::budgetReached ? Phase::failed : Phase::needsApproval;
            record.errorMessage = refusalCase ? std::optional(textOf(*refusalCase)) : std::nullopt;
            save(record);
            continue;
        }

        record.attempts += 1;
        record.phase = record.staged.empty() ? Phase::running : Phase::validating;
        const std::string lease = UUID::random().uuidString();
        record.leaseID = lease;
        record.runStartedAt = now();
        save(record);
        const std::string id = record.id();
        const std::uint64_t generation = record.generation;
        workerID_ = id;
        workerGeneration_ = generation;
        worker_ = startJob([this, id, generation, lease](detail::RuntimeJob&) {
            Lock lock(actor_);
            run(lock, id, generation, lease);
        });
        const double remaining = record.plan.maximumActiveSeconds - record.activeSeconds;
        // NaN compares false and so takes the minimum too.
        startWatchdog(id, generation, remaining > kMinimumWatchdogSeconds ? remaining : kMinimumWatchdogSeconds);
        return;
    }
}

void ApprovedTaskRuntime::startWatchdog(const std::string& id, std::uint64_t generation, double seconds) {
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    watchdog_ = startJob([this, id, generation, limit](detail::RuntimeJob& job) {
        try {
            clock_->sleep(limit, job.source.token());
        } catch (const CancellationError&) {
            return;
        }
        Lock lock(actor_);
        // Cancelled while it waited for the serial context: the attempt it
        // watched has ended.
        if (job.isCancelled() || shuttingDown_) return;
        expire(id, generation);
    });
}

StoredApprovedTask ApprovedTaskRuntime::currentTask(const std::string& id, std::uint64_t generation,
                                                    const std::string& lease) const {
    StoredApprovedTask record = required(id);
    if (record.generation != generation || record.leaseID != lease ||
        (record.phase != Phase::running && record.phase != Phase::validating) || purging_ || ledgerFault_) {
        throw ApprovedTaskRuntimeError(Case::staleTask);
    }
    checkGrant(record);
    return record;
}

void ApprovedTaskRuntime::run(Lock& lock, const std::string& id, std::uint64_t generation,
                              const std::string& lease) {
    // Runs an executor step outside the serial context.
    auto outside = [&lock](auto&& step) {
        lock.unlock();
        struct Relock {
            Lock& lock;
            ~Relock() { lock.lock(); }
        } relock{lock};
        return step();
    };

    std::exception_ptr failure;
    try {
        StoredApprovedTask record = currentTask(id, generation, lease);
        if (record.staged.empty()) {
            const kit::ApprovedTaskPlan plan = record.plan;
            Artifacts produced = outside([&] { return executor_.generate(plan); });
            checkCancellation();
            record = currentTask(id, generation, lease);
            validateArtifacts(produced, record.plan, false, false);
            record.staged = std::move(produced);
            record.phase = Phase::validating;
            save(record);
        }
        {
            const kit::ApprovedTaskPlan plan = record.plan;
            const Artifacts staged = record.staged;
            outside([&] { executor_.validate(plan, staged); });
        }
        checkCancellation();
        record = currentTask(id, generation, lease);
        {
            const kit::ApprovedTaskPlan plan = record.plan;
            outside([&] { executor_.preflight(plan); });
        }
        checkCancellation();
        record = currentTask(id, generation, lease);
        checkGrant(record);
        if (!(record.activeSeconds + elapsed(record) < record.plan.maximumActiveSeconds)) {
            throw ApprovedTaskRuntimeError(Case::budgetReached);
        }

        // From here to the verified record nothing leaves the serial context.
        record.phase = Phase::delivering;
        record.requiresReconciliation = true;
        save(record);
        Artifacts delivered = executor_.commit(record.plan, record.staged, deliveryKey(id));
        validateArtifacts(delivered, record.plan, true, false);
        validateReceiptIdentity(delivered, record.staged, false);
        record.delivered = std::move(delivered);
        record.requiresReconciliation = false;
        record.phase = Phase::completed;
        record.errorMessage.reset();
        endRun(record);
        record.leaseID.reset();
        save(record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!lock.owns_lock()) lock.lock();
    if (failure) {
        // A runtime going away leaves the attempt as it stands, for the next
        // recover() to settle, as a process that ends would.
        if (shuttingDown_) return;
        finishFailure(id, generation, failure);
        reconcileFailedDelivery(lock, id, generation);
    }
    finishWorker(id, generation);
}

void ApprovedTaskRuntime::finishFailure(const std::string& id, std::uint64_t generation, std::exception_ptr error) {
    std::optional<StoredApprovedTask> record;
    try {
        record = store_->get(id);
    } catch (...) {
        return;
    }
    // A control action that moved the generation has taken the task over.
    if (!record || record->generation != generation) return;
    endRun(*record);
    record->leaseID.reset();
    const auto errorCase = runtimeCaseOf(error);
    if (record->requiresReconciliation) {
        record->phase = Phase::failed;
        record->errorMessage = textOf(Case::reconciliationRequired);
    } else if (errorCase == Case::expiredGrant) {
        record->phase = Phase::needsApproval;
        record->errorMessage = textOf(Case::expiredGrant);
    } else {
        record->phase = Phase::failed;
        record->errorMessage = errorCase ? textOf(*errorCase)
                                         : std::string("The document could not be completed. "
                                                       "Your original file was not changed.");
    }
    try {
        save(*record);
    } catch (...) {
        // The failed write has set the ledger fault.
    }
}

void ApprovedTaskRuntime::finishWorker(const std::string& id, std::uint64_t generation) {
    if (workerID_ != id || workerGeneration_ != generation) return;
    if (watchdog_) watchdog_->cancel();
    watchdog_.reset();
    worker_.reset();
    workerID_.reset();
    workerGeneration_.reset();

    std::optional<StoredApprovedTask> record;
    try {
        record = store_->get(id);
    } catch (...) {
        return;
    }
    if (record && (record->phase == Phase::stopping || record->phase == Phase::pausing)) {
        endRun(*record);
        record->phase = record->pendingTerminal.value_or(Phase::cancelled);
        record->leaseID.reset();
        try {
            save(*record);
        } catch (...) {
            return;
        }
    }
    try {
        startNext();
    } catch (...) {
        // The queue stays idle until the next start.
    }
}

void ApprovedTaskRuntime::expire(const std::string& id, std::uint64_t generation) {
    try {
        StoredApprovedTask record = required(id);
        if (record.generation != generation) throw ApprovedTaskRuntimeError(Case::staleTask);
        if (workerID_ != id) return;
        record.generation += 1;
        record.phase = Phase::stopping;
        record.pendingTerminal = Phase::failed;
        record.errorMessage = textOf(Case::budgetReached);
        // The worker's wind-down adds its elapsed time once more, so the
        // stored work time ends above the maximum.
        record.activeSeconds = record.plan.maximumActiveSeconds;
        if (record.grant) record.grant->revoked = true;
        save(record);
        if (worker_) worker_->cancel();
    } catch (...) {
        if (worker_) worker_->cancel();
    }
}

} // namespace vesk::tasks
