#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Core/Error.h"

namespace vesk {

/// The one case of SerialExecutorError.
enum class SerialExecutorErrorCase { executorShutDown };

inline constexpr std::pair<SerialExecutorErrorCase, std::string_view> kSerialExecutorErrorCaseRaw[] = {
    {SerialExecutorErrorCase::executorShutDown, "executor_shut_down"},
};

constexpr std::string_view toString(SerialExecutorErrorCase errorCase) {
    return rawCode(kSerialExecutorErrorCaseRaw, errorCase);
}

/// Thrown by SerialExecutor::submitAndWait() when the executor no longer
/// runs work: shut down before the call, or dropped the queued call.
class SerialExecutorError : public CaseError<SerialExecutorErrorCase> {
public:
    SerialExecutorError() : CaseError(Case::executorShutDown, "The serial executor has shut down.") {}
};

/// One thread that runs submitted closures one at a time, in submission
/// order: the app's main queue, and the home of state that only one thread
/// may touch. Every closure runs with the task context of its submitter.
///
/// Closures must not throw; an exception escaping a closure given to
/// submit() is discarded (submitAndWait() hands its exception back).
class SerialExecutor {
public:
    /// How shutdown() treats closures still queued.
    enum class Shutdown {
        drain, ///< run them all, then stop
        drop,  ///< discard them unrun (waiting submitAndWait() calls throw)
    };

    SerialExecutor();
    /// shutdown(Shutdown::drain).
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    /// Queues `fn`. Returns false, discarding it, once shutdown() has begun.
    bool submit(std::function<void()> fn);

    /// Runs `fn` on the executor and returns its result or rethrows its
    /// exception. Called from the executor's own thread it runs `fn` at once
    /// (waiting for itself would never end). Throws SerialExecutorError when
    /// the executor shuts down before running it.
    template <class F>
    auto submitAndWait(F&& fn) -> std::invoke_result_t<std::decay_t<F>&> {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        if (isCurrent()) return std::invoke(fn);
        auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = job->get_future();
        // Only the queued closure may own the job: when a drop discards the
        // closure unrun, the job dies with it and `result` reports a broken
        // promise instead of waiting forever.
        if (!submit([job = std::move(job)] { (*job)(); })) throw SerialExecutorError();
        try {
            return result.get();
        } catch (const std::future_error& error) {
            if (error.code() == std::future_errc::broken_promise) throw SerialExecutorError();
            throw;
        }
    }

    /// Whether the calling thread is this executor's thread.
    bool isCurrent() const noexcept;

    /// Stops taking work, treats the queue as `mode` says and waits for the
    /// thread to end (unless called from it: then the thread ends after the
    /// current closure). Later calls may only turn a drain into a drop.
    void shutdown(Shutdown mode = Shutdown::drain);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vesk
