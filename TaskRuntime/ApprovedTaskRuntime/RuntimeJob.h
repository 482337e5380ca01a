#pragma once

// The runtime's private helpers, shared by its three source files.

#include "Base/Concurrency/AsyncStream.h"
#include "Base/Concurrency/Cancellation.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskExecutor.h"
#include "VeskKit/Policies/TaskAuthority/ApprovedTaskPlan.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::tasks::detail {

/// A separate task the runtime starts (worker, watchdog, recovery read): its
/// cancellation signal, the moment it has ended, and the recovery read's
/// outcome.
struct RuntimeJob {
    CancellationSource source;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::optional<ApprovedTaskReconciliation> outcome;

    void cancel() noexcept { source.cancel(); }
    bool isCancelled() const noexcept { return source.isCancelled(); }

    void markFinished() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        finishedChanged.notify_all();
    }
    bool isFinished() {
        std::lock_guard lock(mutex);
        return finished;
    }
    /// Blocks until the job's body has returned.
    void wait() {
        std::unique_lock lock(mutex);
        finishedChanged.wait(lock, [&] { return finished; });
    }
};

/// The snapshot subscribers, apart from the runtime's serial context so a
/// stream that ends on its consumer's thread can leave without it.
struct SnapshotSubscribers {
    using Continuation = AsyncStream<std::vector<kit::ApprovedTaskSnapshot>>::Continuation;

    std::mutex mutex;
    std::uint64_t nextKey = 0;
    std::map<std::uint64_t, Continuation> continuations;
};

} // namespace vesk::tasks::detail
