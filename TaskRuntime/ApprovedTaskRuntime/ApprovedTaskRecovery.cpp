// Recovery after restart, the reconciliation of interrupted deliveries, and
// the checks that artifacts must pass.

#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntime.h"

#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntimeError.h"
#include "TaskRuntime/ApprovedTaskRuntime/RuntimeJob.h"
#include "TaskRuntime/Database/TaskFileURL.h"

#include <algorithm>
#include <set>

namespace vesk::tasks {

namespace {

using Case = ApprovedTaskRuntimeErrorCase;
using Phase = kit::ApprovedTaskPhase;
using Kind = ApprovedTaskReconciliation::Kind;
using Artifact = kit::ApprovedTaskArtifact;

constexpr std::string_view kPartialDeliveryMessage =
    "Some files are ready. The remaining files could not be delivered. Start a new plan to try again.";
constexpr std::string_view kNotDeliveredMessage = "The files could not be delivered. You can try again.";

[[noreturn]] void invalidArtifacts() { throw ApprovedTaskRuntimeError(Case::invalidArtifacts); }

std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

/// The artifact's own checks, in order.
bool isValidArtifact(const Artifact& artifact, const kit::ApprovedTaskPlan& plan, bool delivered) {
    static const Regex sha256Pattern("^[a-f0-9]{64}$");
    if (artifact.isDelivered != delivered) return false;
    const auto path = filePathOfURL(artifact.location);
    if (!path) return false;
    std::string extension = path->extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (asciiLowercased(extension) != kit::toString(artifact.format)) return false;
    return !artifact.id.empty() && !artifact.displayName.empty() && text::characterCount(artifact.displayName) <= 255 &&
           artifact.byteCount >= 1 && artifact.byteCount <= plan.maximumOutputBytes &&
           sha256Pattern.search(artifact.sha256);
}

std::string textOf(Case errorCase) { return std::string(errorDescription(errorCase)); }

} // namespace

void ApprovedTaskRuntime::validateArtifacts(const Artifacts& artifacts, const kit::ApprovedTaskPlan& plan,
                                            bool delivered, bool allowPartial) {
    if (artifacts.empty()) invalidArtifacts();
    const std::set planFormats(plan.outputFormats.begin(), plan.outputFormats.end());
    std::set<kit::ApprovedTaskOutputFormat> formats;
    std::set<std::string> ids;
    for (const auto& artifact : artifacts) {
        formats.insert(artifact.format);
        ids.insert(artifact.id);
    }
    if (!allowPartial) {
        if (artifacts.size() != plan.outputFormats.size()) invalidArtifacts();
        if (formats != planFormats) invalidArtifacts();
    } else {
        if (artifacts.size() >= plan.outputFormats.size()) invalidArtifacts();
        for (const auto format : formats) {
            if (!planFormats.contains(format)) invalidArtifacts();
        }
    }
    if (formats.size() != artifacts.size() || ids.size() != artifacts.size()) invalidArtifacts();
    std::int64_t total = 0;
    for (const auto& artifact : artifacts) {
        if (!isValidArtifact(artifact, plan, delivered)) invalidArtifacts();
        total += artifact.byteCount;
    }
    if (total > plan.maximumOutputBytes) invalidArtifacts();
}

void ApprovedTaskRuntime::validateReceiptIdentity(const Artifacts& delivered, const Artifacts& staged,
                                                  bool allowPartial) {
    if (allowPartial ? delivered.size() >= staged.size() : delivered.size() != staged.size()) {
        invalidArtifacts();
    }
    for (const auto& artifact : delivered) {
        const bool matched = std::any_of(staged.begin(), staged.end(), [&](const Artifact& candidate) {
            return candidate.id == artifact.id && candidate.format == artifact.format &&
                   candidate.sha256 == artifact.sha256 && candidate.byteCount == artifact.byteCount;
        });
        if (!matched) invalidArtifacts();
    }
}

void ApprovedTaskRuntime::applyReconciliation(const ApprovedTaskReconciliation& outcome,
                                              StoredApprovedTask& record, bool resumeIfNotDelivered) const {
    StoredApprovedTask next = record;
    const bool cancelled = record.pendingTerminal == Phase::cancelled;
    switch (outcome.kind) {
    case Kind::delivered:
        validateArtifacts(outcome.artifacts, record.plan, true, false);
        validateReceiptIdentity(outcome.artifacts, record.staged, false);
        next.delivered = outcome.artifacts;
        next.requiresReconciliation = false;
        next.phase = cancelled ? Phase::cancelled : Phase::completed;
        next.errorMessage.reset();
        break;
    case Kind::partiallyDelivered:
        validateArtifacts(outcome.artifacts, record.plan, true, true);
        validateReceiptIdentity(outcome.artifacts, record.staged, true);
        next.delivered = outcome.artifacts;
        next.deliveryIncomplete = true;
        next.requiresReconciliation = false;
        next.phase = cancelled ? Phase::cancelled : Phase::failed;
        next.errorMessage = std::string(kPartialDeliveryMessage);
        break;
    case Kind::uncertain:
        next.phase = record.pendingTerminal.value_or(Phase::failed);
        next.errorMessage = textOf(Case::reconciliationRequired);
        break;
    case Kind::notDelivered:
        if (!record.delivered.empty()) invalidArtifacts();
        next.requiresReconciliation = false;
        if (record.pendingTerminal) {
            next.phase = *record.pendingTerminal;
        } else {
            next.phase = resumeIfNotDelivered ? Phase::queued : Phase::failed;
        }
        if (resumeIfNotDelivered) {
            next.errorMessage.reset();
        } else {
            next.errorMessage = std::string(kNotDeliveredMessage);
        }
        break;
    }
    record = std::move(next);
}

void ApprovedTaskRuntime::reconcileFailedDelivery(Lock& lock, const std::string& id, std::uint64_t generation) {
    // What is left when a step fails: the task keeps its pending phase (or
    // fails) with the reconciliation still required.
    auto fallback = [&] {
        try {
            auto record = store_->get(id);
            if (!record || !record->requiresReconciliation) return;
            record->phase = record->pendingTerminal.value_or(Phase::failed);
            record->errorMessage = textOf(Case::reconciliationRequired);
            save(*record);
        } catch (...) {
            // Nothing more can be done until the next recovery.
        }
    };

    std::optional<StoredApprovedTask> record;
    try {
        record = store_->get(id);
    } catch (...) {
        fallback();
        return;
    }
    if (!record || !record->requiresReconciliation || ledgerFault_) return;
    record->phase = record->pendingTerminal == Phase::cancelled ? Phase::stopping : Phase::recovering;
    try {
        save(*record);
    } catch (...) {
        fallback();
        return;
    }

    const kit::ApprovedTaskPlan plan = record->plan;
    const Artifacts staged = record->staged;
    lock.unlock();
    ApprovedTaskReconciliation outcome;
    try {
        outcome = executor_.reconcile(plan, staged, deliveryKey(id));
    } catch (...) {
        outcome = ApprovedTaskReconciliation::uncertain();
    }
    lock.lock();

    std::optional<StoredApprovedTask> again;
    try {
        again = store_->get(id);
    } catch (...) {
        fallback();
        return;
    }
    if (!again || ledgerFault_) return;
    if (again->generation != generation && !again->pendingTerminal) return;
    try {
        applyReconciliation(outcome, *again, false);
        save(*again);
    } catch (...) {
        fallback();
    }
}

ApprovedTaskReconciliation ApprovedTaskRuntime::awaitRecoveryRead(Lock& lock, const StoredApprovedTask& record) {
    const kit::ApprovedTaskPlan plan = record.plan;
    const Artifacts staged = record.staged;
    const std::string key = deliveryKey(record.id());
    JobPointer read = startJob([this, plan, staged, key](detail::RuntimeJob& job) {
        ApprovedTaskReconciliation outcome;
        try {
            outcome = executor_.reconcile(plan, staged, key);
        } catch (...) {
            outcome = ApprovedTaskReconciliation::uncertain();
        }
        std::lock_guard jobLock(job.mutex);
        job.outcome = std::move(outcome);
    });
    recoveryRead_ = read;
    recoveryReadID_ = record.id();
    lock.unlock();
    read->wait();
    lock.lock();
    recoveryRead_.reset();
    recoveryReadID_.reset();
    std::lock_guard jobLock(read->mutex);
    return read->outcome.value_or(ApprovedTaskReconciliation::uncertain());
}

void ApprovedTaskRuntime::recover() {
    Lock lock(actor_);
    if (worker_ || recovering_ || purging_) throw ApprovedTaskRuntimeError(Case::busy);
    if (ledgerFault_) throw ApprovedTaskRuntimeError(Case::ledgerUnavailable);
    recovering_ = true;

    // A failed read of the ledger stops all work; a failed write (through
    // save) has already done so and cancelled what runs.
    auto readOrFail = [&](auto&& read) {
        try {
            return read();
        } catch (...) {
            ledgerFault_ = true;
            recovering_ = false;
            throw;
        }
    };
    auto write = [&](StoredApprovedTask& record) {
        try {
            save(record);
        } catch (...) {
            recovering_ = false;
            throw;
        }
    };

    const std::set<std::string> revoked = readOrFail([&] { return store_->revokedIDs(); });
    const std::vector<StoredApprovedTask> records = readOrFail([&] { return store_->all(); });

    for (const auto& listed : records) {
        if (purging_) break;
        std::optional<StoredApprovedTask> record = readOrFail([&] { return store_->get(listed.id()); });
        if (!record || record->dismissed) continue;

        if (revoked.contains(record->id())) {
            if (record->grant) record->grant->revoked = true;
            record->pendingTerminal = Phase::cancelled;
            if (!record->requiresReconciliation) record->phase = Phase::cancelled;
            write(*record);
        }

        if (record->requiresReconciliation) {
            record->phase = Phase::recovering;
            record->generation += 1;
            const std::uint64_t generation = record->generation;
            record->leaseID.reset();
            endRun(*record);
            write(*record);

            const ApprovedTaskReconciliation outcome = awaitRecoveryRead(lock, *record);
            std::optional<StoredApprovedTask> again = readOrFail([&] { return store_->get(listed.id()); });
            if (!again) continue;
            if (again->generation == generation || again->pendingTerminal == Phase::cancelled) {
                readOrFail([&] {
                    applyReconciliation(outcome, *again, true);
                    return 0;
                });
                write(*again);
            }
        } else if (kit::isWorking(record->phase)) {
            endRun(*record);
            record->generation += 1;
            record->leaseID.reset();
            record->phase = record->pendingTerminal.value_or(Phase::queued);
            write(*record);
        }
    }

    recovering_ = false;
    if (ledgerFault_) throw ApprovedTaskRuntimeError(Case::ledgerUnavailable);
    startNext();
}

} // namespace vesk::tasks
