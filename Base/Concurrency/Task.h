#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/TaskLocal.h"
#include "Base/Time/Clock.h"

namespace vesk {

/// What a task of result type T hands back: T, or std::monostate for void.
template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

template <class T>
struct TaskState {
    explicit TaskState(const CancellationToken& parent) : source(parent) {}

    std::mutex mutex;
    std::condition_variable_any finishedChanged;
    bool finished = false;
    std::optional<TaskValue<T>> value;
    std::exception_ptr error;
    bool taken = false;
    CancellationSource source;
};

// Runs `fn` and records its outcome; nothing escapes the thread.
template <class T, class F>
void runTaskBody(TaskState<T>& state, F& fn) {
    std::optional<TaskValue<T>> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            std::invoke(fn);
            value.emplace();
        } else {
            value.emplace(std::invoke(fn));
        }
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(state.mutex);
        state.value = std::move(value);
        state.error = error;
        state.finished = true;
    }
    state.finishedChanged.notify_all();
}

/// Blocks until `finished()` holds (checked under `mutex`, re-checked on
/// every notification of `changed`) or `clock` has moved `timeout` on.
/// Returns whether `finished()` held.
template <class Finished>
bool waitOnClock(std::mutex& mutex, std::condition_variable_any& changed, Finished finished,
                 std::chrono::nanoseconds timeout, const Clock& clock) {
    {
        std::lock_guard lock(mutex);
        if (finished()) return true;
    }
    if (timeout <= std::chrono::nanoseconds::zero()) return false;
    CancellationSource stopTimer;
    bool timedOut = false;
    std::exception_ptr timerError;
    std::jthread timer([&] {
        try {
            clock.sleep(timeout, stopTimer.token());
        } catch (const CancellationError&) {
            return; // stopped because the wait ended first
        } catch (...) {
            timerError = std::current_exception(); // read after join()
        }
        {
            std::lock_guard lock(mutex);
            timedOut = true;
        }
        changed.notify_all();
    });
    bool result;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished() || timedOut; });
        result = finished();
    }
    stopTimer.cancel();
    timer.join();
    // A clock that could not time the wait must not pass for a deadline.
    if (!result && timerError) std::rethrow_exception(timerError);
    return result;
}

/// What sibling tasks share: the first error any of them threw, and the
/// signal that cancels them all once there is one.
struct SiblingFailure {
    explicit SiblingFailure(const CancellationToken& parent) : source(parent) {}

    void record(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!firstError) firstError = std::move(error);
        }
        source.cancel();
    }
    std::exception_ptr take() {
        std::lock_guard lock(mutex);
        return std::exchange(firstError, nullptr);
    }

    std::mutex mutex;
    std::exception_ptr firstError;
    CancellationSource source;
};

} // namespace detail

/// A handle to work running on its own thread, made by spawn(). The work runs
/// with the task context of the code that spawned it and with its own
/// cancellation token, a child of the spawner's current token.
///
/// Destroying a handle whose work has not been joined or detached cancels the
/// work and waits for it (as leaving the scope of a child task does). To
/// leave work running unobserved, call detach(); to give up on it at a
/// deadline, abandon() it: the work must own (by value or shared ownership)
/// everything it touches, so it can finish on its own later. One thread owns a handle at a time.
template <class T>
class [[nodiscard]] Task {
public:
    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            stop();
            state_ = std::move(other.state_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { stop(); }

    /// Whether this handle refers to work (not default-made or moved from).
    bool valid() const noexcept { return state_ != nullptr; }

    /// Cancels the work's token (and so its children's). The work stops at
    /// its next cancellation check; cancel() does not wait for that.
    void cancel() noexcept {
        if (state_) state_->source.cancel();
    }
    bool isCancelled() const noexcept { return state_ && state_->source.isCancelled(); }
    CancellationToken token() const { return state_ ? state_->source.token() : CancellationToken(); }

    bool isFinished() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }

    /// Waits for the work to end. Never throws the work's error; value() does.
    void join() {
        if (!state_) return;
        if (thread_.joinable()) {
            thread_.join();
            return;
        }
        std::unique_lock lock(state_->mutex);
        state_->finishedChanged.wait(lock, [&] { return state_->finished; });
    }

    /// Waits until the work ends or `clock` moves `timeout` on; returns
    /// whether it ended. On false the work goes on: abandon() it, or keep
    /// waiting. Throws what the clock throws when it cannot time the wait.
    bool waitFor(std::chrono::nanoseconds timeout, const Clock& clock = *SystemClock::shared()) {
        if (!state_) return true;
        auto& state = *state_;
        return detail::waitOnClock(state.mutex, state.finishedChanged, [&] { return state.finished; },
                                   timeout, clock);
    }

    /// Waits for the work, then returns its result or rethrows its error.
    /// A result is moved out: asking twice for a value throws
    /// std::logic_error (an error is rethrown every time).
    T value() {
        if (!state_) throw std::logic_error("value() of an empty Task");
        join();
        std::lock_guard lock(state_->mutex);
        if (state_->error) std::rethrow_exception(state_->error);
        if (state_->taken) throw std::logic_error("value() of a Task asked twice");
        state_->taken = true;
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

    /// Lets the work run on unobserved; the handle becomes empty.
    void detach() noexcept {
        if (thread_.joinable()) thread_.detach();
        state_.reset();
    }

    /// Gives up on the work, as at a missed deadline: cancels it and lets it
    /// finish on its own thread, unobserved. The handle becomes empty.
    void abandon() noexcept {
        cancel();
        detach();
    }

private:
    template <class F>
    friend auto spawnWithParent(const CancellationToken& parent, F&& fn) -> Task<std::invoke_result_t<std::decay_t<F>&>>;

    void stop() noexcept {
        if (thread_.joinable()) {
            cancel();
            thread_.join();
        }
        state_.reset();
    }

    std::shared_ptr<detail::TaskState<T>> state_;
    std::jthread thread_;
};

/// spawn() with an explicit parent token instead of the current task's.
template <class F>
auto spawnWithParent(const CancellationToken& parent, F&& fn) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    Task<T> task;
    task.state_ = std::make_shared<detail::TaskState<T>>(parent);
    task.thread_ = std::jthread([state = task.state_, context = TaskContext::current(),
                                 work = std::decay_t<F>(std::forward<F>(fn))]() mutable {
        TaskContext::Scope scope(context);
        CancellationBinding binding(state->source.token());
        detail::runTaskBody(*state, work);
    });
    return task;
}

/// Runs `fn()` on a new thread with the caller's task context and a new
/// cancellation token that is cancelled with the caller's current one.
template <class F>
auto spawn(F&& fn) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
    return spawnWithParent(CancellationToken::current(), std::forward<F>(fn));
}

/// Child tasks that end together. Each child runs on its own thread with the
/// group's context and token (a child of the current task's). The first
/// child to throw cancels the others; waitAll() waits for every child and
/// then rethrows that first error. Destroying the group cancels the children
/// still running and waits for them.
class TaskGroup {
public:
    TaskGroup() : shared_(std::make_shared<detail::SiblingFailure>(CancellationToken::current())) {}
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() {
        cancelAll();
        children_.clear();
    }

    /// Starts `fn()` (its result, if any, is dropped).
    template <class F>
    void spawn(F&& fn) {
        children_.push_back(spawnWithParent(
            shared_->source.token(), [shared = shared_, work = std::decay_t<F>(std::forward<F>(fn))]() mutable {
                try {
                    std::invoke(work);
                } catch (...) {
                    shared->record(std::current_exception());
                }
            }));
    }

    /// Waits for every child started so far, then rethrows the first error
    /// any of them threw (once). A group that has been cancelled, by a
    /// failure or by cancelAll(), stays so: children spawned later start
    /// cancelled.
    void waitAll() {
        for (auto& child : children_) child.join();
        children_.clear();
        if (auto error = shared_->take()) std::rethrow_exception(error);
    }

    void cancelAll() noexcept { shared_->source.cancel(); }
    bool isCancelled() const noexcept { return shared_->source.isCancelled(); }
    CancellationToken token() const { return shared_->source.token(); }

private:
    std::shared_ptr<detail::SiblingFailure> shared_;
    std::vector<Task<void>> children_;
};

/// Runs every closure on its own thread (as `async let` does) and returns
/// their results in argument order, void ones as std::monostate. The first
/// closure to throw cancels the others; runAll waits for all of them and
/// then rethrows that first error.
template <class... F>
auto runAll(F&&... fns) -> std::tuple<TaskValue<std::invoke_result_t<std::decay_t<F>&>>...> {
    auto shared = std::make_shared<detail::SiblingFailure>(CancellationToken::current());
    auto start = [&shared](auto&& fn) {
        return spawnWithParent(shared->source.token(),
                               [shared, work = std::decay_t<decltype(fn)>(std::forward<decltype(fn)>(fn))]() mutable {
                                   try {
                                       return std::invoke(work);
                                   } catch (...) {
                                       shared->record(std::current_exception());
                                       throw;
                                   }
                               });
    };
    auto tasks = std::tuple{start(std::forward<F>(fns))...};
    std::apply([](auto&... task) { (task.join(), ...); }, tasks);
    if (auto error = shared->take()) std::rethrow_exception(error);
    auto take = [](auto& task) {
        using T = decltype(task.value());
        if constexpr (std::is_void_v<T>) {
            task.value();
            return std::monostate{};
        } else {
            return task.value();
        }
    };
    return std::apply([&](auto&... task) { return std::tuple{take(task)...}; }, tasks);
}

} // namespace vesk
