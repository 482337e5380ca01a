#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntime.h"

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Whitespace.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/ApprovedTaskRuntime/RuntimeJob.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vesk::tasks {

namespace {

using Case = ApprovedTaskRuntimeErrorCase;
using Phase = kit::ApprovedTaskPhase;

[[noreturn]] void fail(Case errorCase) { throw ApprovedTaskRuntimeError(errorCase); }

void expectGeneration(const StoredApprovedTask& record, std::uint64_t generation) {
    if (record.generation != generation) fail(Case::staleTask);
}

bool matchesIdentifier(std::string_view text) {
    static const Regex pattern("^[A-Za-z0-9_-]{1,128}$");
    return pattern.search(text);
}

bool matchesSHA256(std::string_view text) {
    static const Regex pattern("^[a-f0-9]{64}$");
    return pattern.search(text);
}

bool isNonEmptyWithin(std::string_view text, std::size_t maximumCharacters) {
    return !text.empty() && text::characterCount(text) <= maximumCharacters;
}

} // namespace

// ---------------------------------------------------------------------------
// Life and the runtime's own tasks

ApprovedTaskRuntime::ApprovedTaskRuntime(std::string_view databaseURL, ApprovedTaskExecutor executor,
                                         std::shared_ptr<const Clock> clock)
    : store_(std::make_unique<ApprovedTaskStore>(databaseURL)),
      executor_(std::move(executor)),
      clock_(std::move(clock)),
      subscribers_(std::make_shared<detail::SnapshotSubscribers>()) {}

ApprovedTaskRuntime::~ApprovedTaskRuntime() {
    std::vector<std::pair<JobPointer, std::jthread>> threads;
    {
        std::lock_guard lock(actor_);
        shuttingDown_ = true;
        for (auto& [job, thread] : threads_) job->cancel();
        threads.swap(threads_);
    }
    // Outside the serial context: the jobs need it to wind down.
    for (auto& [job, thread] : threads) {
        if (thread.joinable()) thread.join();
    }
}

ApprovedTaskRuntime::JobPointer ApprovedTaskRuntime::startJob(std::function<void(detail::RuntimeJob&)> body) {
    joinFinishedThreads();
    auto job = std::make_shared<detail::RuntimeJob>();
    std::jthread thread([job, context = TaskContext::current(), body = std::move(body)]() mutable {
        {
            TaskContext::Scope scope(context);
            CancellationBinding binding(job->source.token());
            try {
                body(*job);
            } catch (...) {
                // A job's body settles its own errors; nothing leaves the thread.
            }
        }
        job->markFinished();
    });
    threads_.emplace_back(job, std::move(thread));
    return job;
}

void ApprovedTaskRuntime::joinFinishedThreads() {
    // A finished job's thread has nothing left to do but return.
    std::erase_if(threads_, [](auto& entry) {
        if (!entry.first->isFinished()) return false;
        if (entry.second.joinable()) entry.second.join();
        return true;
    });
}

// ---------------------------------------------------------------------------
// Shared steps

Date ApprovedTaskRuntime::now() const { return clock_->now(); }

double ApprovedTaskRuntime::elapsed(const StoredApprovedTask& record) const {
    if (!record.runStartedAt) return 0;
    return std::max(0.0, now().timeIntervalSince(*record.runStartedAt));
}

void ApprovedTaskRuntime::endRun(StoredApprovedTask& record) const {
    record.activeSeconds += elapsed(record);
    record.runStartedAt.reset();
}

StoredApprovedTask ApprovedTaskRuntime::required(std::string_view id) const {
    auto record = store_->get(id);
    if (!record) fail(Case::missingTask);
    return std::move(*record);
}

void ApprovedTaskRuntime::cancelWorkerAndRecoveryRead() {
    if (worker_) worker_->cancel();
    if (recoveryRead_) recoveryRead_->cancel();
}

void ApprovedTaskRuntime::ledgerFailure() {
    ledgerFault_ = true;
    cancelWorkerAndRecoveryRead();
}

void ApprovedTaskRuntime::save(StoredApprovedTask& record) {
    const std::int64_t expected = record.revision;
    record.revision += 1;
    record.updatedAt = now();
    try {
        store_->save(record, expected);
    } catch (...) {
        ledgerFailure();
        throw;
    }
    publish();
}

std::vector<ApprovedTaskRuntime::Snapshot> ApprovedTaskRuntime::listInContext(bool includeDismissed) const {
    std::vector<Snapshot> out;
    for (const auto& record : store_->all()) {
        if (includeDismissed || !record.dismissed) out.push_back(record.snapshot());
    }
    return out;
}

void ApprovedTaskRuntime::publish() {
    std::vector<Snapshot> current;
    try {
        current = listInContext(false);
    } catch (...) {
        return;
    }
    std::vector<detail::SnapshotSubscribers::Continuation> continuations;
    {
        std::lock_guard lock(subscribers_->mutex);
        for (const auto& [key, continuation] : subscribers_->continuations) continuations.push_back(continuation);
    }
    for (const auto& continuation : continuations) continuation.yield(current);
}

void ApprovedTaskRuntime::checkBudget(const StoredApprovedTask& record) const {
    if (!(record.attempts < record.plan.maximumAttempts &&
          record.activeSeconds + elapsed(record) < record.plan.maximumActiveSeconds)) {
        fail(Case::budgetReached);
    }
}

void ApprovedTaskRuntime::checkGrant(const StoredApprovedTask& record) const {
    if (ledgerFault_) fail(Case::ledgerUnavailable);
    if (store_->revokedIDs().contains(record.id())) fail(Case::expiredGrant);
    if (!record.grant || record.grant->revoked) fail(Case::expiredGrant);
    if (!(record.grant->expiresAt > now())) fail(Case::expiredGrant);
    if (record.grant->policyVersion != kPolicyVersion) fail(Case::expiredGrant);
    if (record.plan.manifestSHA256() != record.grant->planHash) fail(Case::expiredGrant);
}

void ApprovedTaskRuntime::validatePlan(const kit::ApprovedTaskPlan& plan) {
    const bool valid =
        matchesIdentifier(plan.id) && matchesIdentifier(plan.source.id) &&
        matchesIdentifier(plan.destination.id) && !text::trimmingWhitespaceAndNewlines(plan.title).empty() &&
        text::characterCount(plan.title) <= 180 && isNonEmptyWithin(plan.summary, 1000) &&
        isNonEmptyWithin(plan.source.displayName, 255) && isNonEmptyWithin(plan.destination.displayName, 255) &&
        matchesSHA256(plan.source.sha256) && !plan.outputFormats.empty() && plan.outputFormats.size() <= 2 &&
        std::set(plan.outputFormats.begin(), plan.outputFormats.end()).size() == plan.outputFormats.size() &&
        plan.details.size() <= 12 &&
        std::all_of(plan.details.begin(), plan.details.end(),
                    [](const std::string& detail) { return text::characterCount(detail) <= 500; }) &&
        plan.requestData.size() <= 65536 && plan.maximumOutputBytes >= 1 &&
        plan.maximumOutputBytes <= 104857600 && plan.maximumAttempts >= 1 && plan.maximumAttempts <= 5 &&
        plan.maximumActiveSeconds > 0 && std::isfinite(plan.maximumActiveSeconds) &&
        plan.maximumActiveSeconds <= 1800 && std::isfinite(plan.createdAt.timeIntervalSinceReferenceDate());
    if (!valid) fail(Case::invalidPlan);
}

std::string ApprovedTaskRuntime::deliveryKey(std::string_view id) { return "approved-task-" + std::string(id); }

// ---------------------------------------------------------------------------
// Reading

AsyncStream<std::vector<ApprovedTaskRuntime::Snapshot>> ApprovedTaskRuntime::snapshots() {
    std::lock_guard lock(actor_);
    auto [stream, continuation] = AsyncStream<std::vector<Snapshot>>::makeStream();
    std::uint64_t key = 0;
    {
        std::lock_guard subscribersLock(subscribers_->mutex);
        key = subscribers_->nextKey++;
        subscribers_->continuations.emplace(key, continuation);
    }
    continuation.onTermination([weak = std::weak_ptr(subscribers_), key](AsyncStreamTermination) {
        if (auto subscribers = weak.lock()) {
            std::optional<detail::SnapshotSubscribers::Continuation> leaving;
            std::lock_guard subscribersLock(subscribers->mutex);
            auto it = subscribers->continuations.find(key);
            if (it == subscribers->continuations.end()) return;
            leaving = std::move(it->second);
            subscribers->continuations.erase(it);
        }
    });
    try {
        continuation.yield(listInContext(false));
    } catch (...) {
        // A subscriber whose first read fails waits for the next publish.
    }
    return std::move(stream);
}

std::vector<ApprovedTaskRuntime::Snapshot> ApprovedTaskRuntime::list(bool includeDismissed) {
    std::lock_guard lock(actor_);
    return listInContext(includeDismissed);
}

std::optional<ApprovedTaskRuntime::Snapshot> ApprovedTaskRuntime::snapshot(std::string_view id) {
    std::lock_guard lock(actor_);
    auto record = store_->get(id);
    if (!record) return std::nullopt;
    return record->snapshot();
}

std::string ApprovedTaskRuntime::exportState() {
    std::lock_guard lock(actor_);
    return encodeExport(store_->all());
}

// ---------------------------------------------------------------------------
// Control actions

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::prepare(const kit::ApprovedTaskPlan& plan) {
    std::lock_guard lock(actor_);
    if (purging_ || ledgerFault_) fail(Case::busy);
    validatePlan(plan);
    if (store_->get(plan.id)) fail(Case::staleTask);
    StoredApprovedTask record;
    record.plan = plan;
    record.generation = 1;
    record.revision = 1;
    record.phase = Phase::awaitingApproval;
    record.updatedAt = now();
    store_->insert(record);
    publish();
    return record.snapshot();
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::approve(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (purging_ || ledgerFault_ ||
        (record.phase != Phase::awaitingApproval && record.phase != Phase::needsApproval) ||
        record.requiresReconciliation) {
        fail(Case::invalidTransition);
    }
    validatePlan(record.plan);
    checkBudget(record);
    const Date approvedAt = now();
    record.grant = StoredApprovedTask::Grant{record.plan.manifestSHA256(), approvedAt,
                                             approvedAt.addingTimeInterval(kGrantLifetimeSeconds), kPolicyVersion,
                                             false};
    record.generation += 1;
    record.phase = Phase::queued;
    record.pendingTerminal.reset();
    record.errorMessage.reset();
    save(record);
    startNext();
    return required(id).snapshot();
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::pause(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (purging_ || (record.phase != Phase::queued && record.phase != Phase::running &&
                     record.phase != Phase::validating)) {
        fail(Case::invalidTransition);
    }
    const bool running = workerID_ == id;
    record.generation += 1;
    record.phase = running ? Phase::pausing : Phase::paused;
    record.pendingTerminal = Phase::paused;
    save(record);
    if (running) {
        if (worker_) worker_->cancel();
        if (watchdog_) watchdog_->cancel();
    }
    return record.snapshot();
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::resume(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    return resumeInContext(id, generation);
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::resumeInContext(std::string_view id, std::uint64_t generation) {
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (purging_ || ledgerFault_ || (record.phase != Phase::paused && !record.canRetry())) {
        fail(Case::invalidTransition);
    }
    checkBudget(record);
    try {
        checkGrant(record);
    } catch (...) {
        // Any grant failure, a storage one included, asks for a new approval.
        record.phase = Phase::needsApproval;
        record.errorMessage = std::string(errorDescription(Case::expiredGrant));
        record.generation += 1;
        save(record);
        return record.snapshot();
    }
    record.generation += 1;
    record.phase = Phase::queued;
    record.pendingTerminal.reset();
    record.errorMessage.reset();
    save(record);
    startNext();
    return required(id).snapshot();
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::retry(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (!record.canRetry()) fail(Case::invalidTransition);
    return resumeInContext(id, generation);
}

ApprovedTaskRuntime::Snapshot ApprovedTaskRuntime::stop(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (record.phase == Phase::completed || record.phase == Phase::cancelled) fail(Case::invalidTransition);
    const bool running = workerID_ == id;
    record.generation += 1;
    if (record.grant) record.grant->revoked = true;
    record.pendingTerminal = Phase::cancelled;
    record.phase = running ? Phase::stopping : Phase::cancelled;
    save(record);
    if (running) {
        if (worker_) worker_->cancel();
        if (watchdog_) watchdog_->cancel();
    }
    return record.snapshot();
}

void ApprovedTaskRuntime::dismiss(std::string_view id, std::uint64_t generation) {
    std::lock_guard lock(actor_);
    StoredApprovedTask record = required(id);
    expectGeneration(record, generation);
    if (!kit::isTerminal(record.phase) || record.requiresReconciliation) fail(Case::invalidTransition);
    record.dismissed = true;
    save(record);
}

// ---------------------------------------------------------------------------
// Purge

std::vector<kit::ApprovedTaskPlan> ApprovedTaskRuntime::purgeCreatedSince(std::optional<Date> since) {
    return purgeRecords([since](const StoredApprovedTask& record) {
        return !since || record.plan.createdAt >= *since;
    });
}

std::vector<kit::ApprovedTaskPlan> ApprovedTaskRuntime::purgeCreatedBefore(Date before) {
    return purgeRecords([before](const StoredApprovedTask& record) { return record.plan.createdAt < before; });
}

template <class Test>
std::vector<kit::ApprovedTaskPlan> ApprovedTaskRuntime::purgeRecords(Test matches) {
    Lock lock(actor_);
    if (purging_) fail(Case::busy);
    purging_ = true;
    // Reads and writes of the ledger that fail stop all work.
    auto ledgerFailed = [&] {
        ledgerFailure();
        purging_ = false;
    };

    std::vector<StoredApprovedTask> matching;
    std::vector<std::string> ids;
    try {
        for (auto& record : store_->all()) {
            if (matches(record)) matching.push_back(std::move(record));
        }
        if (matching.empty()) {
            purging_ = false;
            return {};
        }
        std::set<std::string> revoked = store_->revokedIDs();
        for (const auto& record : matching) {
            ids.push_back(record.id());
            revoked.insert(record.id());
        }
        store_->persistRevocations(revoked);
    } catch (...) {
        ledgerFailed();
        throw;
    }

    for (auto& record : matching) {
        record.generation += 1;
        if (record.grant) record.grant->revoked = true;
        record.pendingTerminal = Phase::cancelled;
        record.phase = workerID_ == record.id() ? Phase::stopping : Phase::cancelled;
        try {
            save(record);
        } catch (...) {
            purging_ = false;
            throw;
        }
    }

    const auto isPurged = [&](const std::optional<std::string>& id) {
        return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
    };
    if (isPurged(workerID_) && worker_) {
        JobPointer worker = worker_;
        worker->cancel();
        if (watchdog_) watchdog_->cancel();
        lock.unlock();
        worker->wait();
        lock.lock();
    }
    if (isPurged(recoveryReadID_) && recoveryRead_) {
        JobPointer read = recoveryRead_;
        read->cancel();
        lock.unlock();
        read->wait();
        lock.lock();
    }

    try {
        store_->deleteIDs(ids);
        store_->clearRevoked(std::set<std::string>(ids.begin(), ids.end()));
        publish();
    } catch (...) {
        purging_ = false;
        throw;
    }
    purging_ = false;
    try {
        startNext();
    } catch (...) {
        // The purge is done; the queue waits for the next start.
    }
    std::vector<kit::ApprovedTaskPlan> plans;
    for (const auto& record : matching) plans.push_back(record.plan);
    return plans;
}

} // namespace vesk::tasks
