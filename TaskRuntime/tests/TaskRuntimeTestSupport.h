#pragma once

// Helpers of the task runtime's tests: plans and artifacts that pass their
// checks, a scripted executor whose steps can be held at a gate, a watcher
// of the snapshot stream, and raw access to a task database file.

#include "Base/Concurrency/Cancellation.h"
#include "Base/Crypto/Digest.h"
#include "Base/Crypto/Hex.h"
#include "Base/tests/TestSupport.h"
#include "Memory/SQLite/Database.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskRuntime.h"
#include "TaskRuntime/Database/TaskFileURL.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::tasks::testing {

using vesk::testing::TemporaryFolder;
using kit::ApprovedTaskArtifact;
using kit::ApprovedTaskOutputFormat;
using kit::ApprovedTaskPhase;
using kit::ApprovedTaskPlan;

inline std::string sha256Of(const std::string& text) { return crypto::hexEncode(crypto::sha256(text)); }

/// A plan within every bound: one pptx output, 3 attempts, 600 seconds.
inline ApprovedTaskPlan makePlan(const std::string& id, double createdAtReferenceSeconds = 1000) {
    ApprovedTaskPlan plan;
    plan.id = id;
    plan.title = "Quarterly deck";
    plan.summary = "Turn the workbook into slides.";
    plan.details = {"Keep the charts"};
    plan.source = {"source-1", "Budget.xlsx", sha256Of("source")};
    plan.destination = {"destination-1", "Documents", std::nullopt};
    plan.outputFormats = {ApprovedTaskOutputFormat::pptx};
    plan.requestData = {1, 2, 3};
    plan.createdAt = Date::fromReferenceSeconds(createdAtReferenceSeconds);
    plan.maximumOutputBytes = 1000;
    plan.maximumAttempts = 3;
    plan.maximumActiveSeconds = 600;
    return plan;
}

inline ApprovedTaskArtifact makeArtifact(ApprovedTaskOutputFormat format, bool delivered,
                                         const std::string& id = "artifact-1", std::int64_t byteCount = 100) {
    const std::string extension(kit::toString(format));
    return {id, "Deck." + extension, format, sha256Of(id), byteCount,
            "file:///home/user/Documents/Deck." + extension, delivered};
}

inline std::vector<ApprovedTaskArtifact> markedDelivered(std::vector<ApprovedTaskArtifact> artifacts) {
    for (auto& artifact : artifacts) artifact.isDelivered = true;
    return artifacts;
}

/// A point an executor step waits at until the test opens it. A waiting
/// step ends with CancellationError when its task is cancelled, unless the
/// gate ignores cancellation.
class Gate {
public:
    explicit Gate(bool open = false, bool ignoresCancellation = false)
        : open_(open), ignoresCancellation_(ignoresCancellation) {}

    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    /// Called by the step.
    void pass() {
        const CancellationToken token = CancellationToken::current();
        std::unique_lock lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
        if (ignoresCancellation_) {
            changed_.wait(lock, [&] { return open_; });
            return;
        }
        changed_.wait(lock, token.stopToken(), [&] { return open_; });
        if (!open_) throw CancellationError();
    }
    /// Blocks until `count` steps have arrived in all.
    void waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrivals_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_;
    bool ignoresCancellation_;
    int arrivals_ = 0;
};

/// An executor of five scripted steps, each counting its calls and passing
/// its gate (open unless a test closes it) before answering.
struct FakeExecutor {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> deliveryKeys;
    Gate generateGate{true};
    Gate validateGate{true};
    Gate reconcileGate{true};
    std::function<std::vector<ApprovedTaskArtifact>(const ApprovedTaskPlan&)> onGenerate =
        [](const ApprovedTaskPlan& plan) {
            std::vector<ApprovedTaskArtifact> out;
            int index = 0;
            for (auto format : plan.outputFormats) {
                out.push_back(makeArtifact(format, false, "artifact-" + std::to_string(++index)));
            }
            return out;
        };
    std::function<void()> onPreflight = [] {};
    std::function<std::vector<ApprovedTaskArtifact>(const std::vector<ApprovedTaskArtifact>&)> onCommit =
        [](const std::vector<ApprovedTaskArtifact>& staged) { return markedDelivered(staged); };
    std::function<ApprovedTaskReconciliation(const std::vector<ApprovedTaskArtifact>&)> onReconcile =
        [](const std::vector<ApprovedTaskArtifact>&) { return ApprovedTaskReconciliation::uncertain(); };

    int count(const std::string& step) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(calls.begin(), calls.end(), step));
    }

    ApprovedTaskExecutor executor() {
        auto record = [this](const std::string& step) {
            std::lock_guard lock(mutex);
            calls.push_back(step);
        };
        return {
            [this, record](const ApprovedTaskPlan& plan) {
                record("generate");
                generateGate.pass();
                return onGenerate(plan);
            },
            [this, record](const ApprovedTaskPlan&, const std::vector<ApprovedTaskArtifact>&) {
                record("validate");
                validateGate.pass();
            },
            [this, record](const ApprovedTaskPlan&) {
                record("preflight");
                onPreflight();
            },
            [this, record](const ApprovedTaskPlan&, const std::vector<ApprovedTaskArtifact>& staged,
                           const std::string& key) {
                record("commit");
                {
                    std::lock_guard lock(mutex);
                    deliveryKeys.push_back(key);
                }
                return onCommit(staged);
            },
            [this, record](const ApprovedTaskPlan&, const std::vector<ApprovedTaskArtifact>& staged,
                           const std::string& key) {
                record("reconcile");
                {
                    std::lock_guard lock(mutex);
                    deliveryKeys.push_back(key);
                }
                reconcileGate.pass();
                return onReconcile(staged);
            },
        };
    }
};

/// Reads the runtime's snapshot stream until a list satisfies a condition.
class SnapshotWatcher {
public:
    explicit SnapshotWatcher(ApprovedTaskRuntime& runtime) : stream_(runtime.snapshots()) {}

    /// The first list (from the next one on) for which `condition` holds.
    std::vector<kit::ApprovedTaskSnapshot> waitFor(
        const std::function<bool(const std::vector<kit::ApprovedTaskSnapshot>&)>& condition) {
        for (;;) {
            auto next = stream_.next();
            if (!next) throw std::runtime_error("the snapshot stream ended");
            if (condition(*next)) return *next;
        }
    }

    /// Waits until task `id` is in `phase`; returns its snapshot.
    kit::ApprovedTaskSnapshot waitForPhase(const std::string& id, ApprovedTaskPhase phase) {
        kit::ApprovedTaskSnapshot found;
        waitFor([&](const auto& list) {
            for (const auto& snapshot : list) {
                if (snapshot.id == id && snapshot.phase == phase) {
                    found = snapshot;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    AsyncStream<std::vector<kit::ApprovedTaskSnapshot>> stream_;
};

/// A second connection to a task database file, for seeding and reading
/// rows behind the stores' backs.
inline std::unique_ptr<memory::Database> rawConnection(const std::filesystem::path& file) {
    memory::Database::Options options;
    options.busyTimeoutSeconds = 3;
    return memory::Database::open(file.string(), options);
}

} // namespace vesk::tasks::testing
