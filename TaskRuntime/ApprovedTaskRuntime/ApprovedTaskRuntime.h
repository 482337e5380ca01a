#pragma once

#include "Base/Concurrency/AsyncStream.h"
#include "Base/Time/Clock.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskExecutor.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::tasks {

namespace detail {
struct RuntimeJob;
struct SnapshotSubscribers;
} // namespace detail

/// The owner of the approved document tasks of one task database: tasks are
/// prepared, approved under a grant bound to the plan's manifest digest and
/// run one at a time through the injected executor, with a watchdog on each
/// attempt's work time and a recovery after restart. Users pause, resume,
/// retry, stop and dismiss tasks; subscribers get the full list after every
/// write; the records can be exported and purged by creation time.
///
/// Every control action checks the generation its caller last saw, every
/// write the stored revision; a failed write (or a failed read in purge and
/// recovery) is a ledger fault that stops all further work for the life of
/// the runtime.
///
/// Concurrency: the runtime is an actor. Its state and every step that
/// reads or writes the store run in one serial context (one mutex held for
/// the step); the executor's `generate`, `validate`, `preflight` and
/// `reconcile` run outside it, on the worker's (or the recovery read's) own
/// thread, and meanwhile the runtime serves other calls. `commit` runs
/// inside it. Public calls block their caller; all are safe from any thread
/// except from inside an executor step's `commit`. Destroying the runtime
/// cancels the worker, the watchdog and any recovery read and waits for
/// them; an attempt cut short that way is left for the next recover().
class ApprovedTaskRuntime {
public:
    /// The approval policy's version; a grant with another one is invalid.
    static constexpr std::int64_t kPolicyVersion = 1;
    /// A grant expires this long after approval (24 hours).
    static constexpr double kGrantLifetimeSeconds = 86400;

    using Snapshot = kit::ApprovedTaskSnapshot;
    using Artifacts = std::vector<kit::ApprovedTaskArtifact>;

    /// Opens the store at the file URL `databaseURL` (its error is thrown and
    /// no runtime is made). `clock` gives every time stamp and elapsed time,
    /// and times the watchdog on its monotonic time, which keeps counting
    /// while the machine sleeps.
    ApprovedTaskRuntime(std::string_view databaseURL, ApprovedTaskExecutor executor,
                        std::shared_ptr<const Clock> clock = SystemClock::shared());
    ~ApprovedTaskRuntime();
    ApprovedTaskRuntime(const ApprovedTaskRuntime&) = delete;
    ApprovedTaskRuntime& operator=(const ApprovedTaskRuntime&) = delete;

    /// A new subscription: yields the current list of undismissed tasks at
    /// once (nothing when it cannot be read), then the full list after every
    /// write. Unbounded; dropping the stream ends the subscription.
    AsyncStream<std::vector<Snapshot>> snapshots();
    /// Every task's snapshot, oldest creation first, then by id; dismissed
    /// ones only with `includeDismissed`.
    std::vector<Snapshot> list(bool includeDismissed);
    /// The task's snapshot, or nothing.
    std::optional<Snapshot> snapshot(std::string_view id);

    /// Stores a new task awaiting approval. `busy` during a purge or after a
    /// ledger fault; `invalidPlan` for a plan out of bounds; `staleTask` for
    /// an id already stored.
    Snapshot prepare(const kit::ApprovedTaskPlan& plan);
    /// Records the user's approval as a grant and queues the task.
    Snapshot approve(std::string_view id, std::uint64_t generation);
    Snapshot pause(std::string_view id, std::uint64_t generation);
    /// Queues a paused (or retryable failed) task again; a grant that no
    /// longer holds makes it `needsApproval` instead, without an error.
    Snapshot resume(std::string_view id, std::uint64_t generation);
    Snapshot retry(std::string_view id, std::uint64_t generation);
    Snapshot stop(std::string_view id, std::uint64_t generation);
    /// Hides a finished task from the list and the stream.
    void dismiss(std::string_view id, std::uint64_t generation);

    /// Erases every task created at or after `since` (all with nothing);
    /// returns their plans in store order.
    std::vector<kit::ApprovedTaskPlan> purgeCreatedSince(std::optional<Date> since);
    /// Erases every task created strictly before `before`.
    std::vector<kit::ApprovedTaskPlan> purgeCreatedBefore(Date before);

    /// Every record as one JSON array: keys sorted, pretty, dates ISO 8601.
    std::string exportState();

    /// Restart recovery: brings every stored task back to a consistent
    /// phase, reconciling interrupted deliveries, then starts the next task.
    void recover();

    /// The checks delivered or staged artifacts must pass; `invalidArtifacts`.
    static void validateArtifacts(const Artifacts& artifacts, const kit::ApprovedTaskPlan& plan, bool delivered,
                                  bool allowPartial);
    /// Delivered artifacts must match staged ones by id, format, digest and
    /// size; `invalidArtifacts`.
    static void validateReceiptIdentity(const Artifacts& delivered, const Artifacts& staged, bool allowPartial);
    /// The plan's bounds; `invalidPlan`.
    static void validatePlan(const kit::ApprovedTaskPlan& plan);
    /// "approved-task-" and the task id.
    static std::string deliveryKey(std::string_view id);

private:
    using Lock = std::unique_lock<std::mutex>;
    using JobPointer = std::shared_ptr<detail::RuntimeJob>;

    // Shared steps; each runs in the serial context (the caller holds `actor_`).
    Date now() const;
    double elapsed(const StoredApprovedTask& record) const;
    void endRun(StoredApprovedTask& record) const;
    StoredApprovedTask required(std::string_view id) const;
    void save(StoredApprovedTask& record);
    void publish();
    std::vector<Snapshot> listInContext(bool includeDismissed) const;
    void checkGrant(const StoredApprovedTask& record) const;
    void checkBudget(const StoredApprovedTask& record) const;
    void cancelWorkerAndRecoveryRead();
    void ledgerFailure();
    Snapshot resumeInContext(std::string_view id, std::uint64_t generation);
    template <class Test>
    std::vector<kit::ApprovedTaskPlan> purgeRecords(Test matches);

    // Recovery and reconciliation.
    void applyReconciliation(const ApprovedTaskReconciliation& outcome, StoredApprovedTask& record,
                             bool resumeIfNotDelivered) const;
    void reconcileFailedDelivery(Lock& lock, const std::string& id, std::uint64_t generation);
    ApprovedTaskReconciliation awaitRecoveryRead(Lock& lock, const StoredApprovedTask& record);

    // Worker and watchdog.
    void startNext();
    void run(Lock& lock, const std::string& id, std::uint64_t generation, const std::string& lease);
    StoredApprovedTask currentTask(const std::string& id, std::uint64_t generation,
                                   const std::string& lease) const;
    void finishFailure(const std::string& id, std::uint64_t generation, std::exception_ptr error);
    void finishWorker(const std::string& id, std::uint64_t generation);
    void expire(const std::string& id, std::uint64_t generation);
    void startWatchdog(const std::string& id, std::uint64_t generation, double seconds);

    /// Runs `body` on a new thread with its own cancellation token, tracked
    /// so the destructor can join it.
    JobPointer startJob(std::function<void(detail::RuntimeJob&)> body);
    void joinFinishedThreads();

    const std::unique_ptr<ApprovedTaskStore> store_;
    const ApprovedTaskExecutor executor_;
    const std::shared_ptr<const Clock> clock_;

    /// The serial context: held for every step that touches the state below.
    mutable std::mutex actor_;
    JobPointer worker_;
    std::optional<std::string> workerID_;
    std::optional<std::uint64_t> workerGeneration_;
    JobPointer watchdog_;
    std::shared_ptr<detail::SnapshotSubscribers> subscribers_;
    bool recovering_ = false;
    JobPointer recoveryRead_;
    std::optional<std::string> recoveryReadID_;
    bool purging_ = false;
    bool ledgerFault_ = false;
    bool shuttingDown_ = false;
    std::vector<std::pair<JobPointer, std::jthread>> threads_;
};

} // namespace vesk::tasks
