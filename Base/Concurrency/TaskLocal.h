#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace vesk {

namespace detail {

/// One binding of a task-local value. Bindings form an immutable chain from
/// the innermost outwards, so a snapshot of every binding is one pointer copy
/// and a snapshot stays valid however the binding thread moves on.
struct TaskLocalNode {
    std::uint64_t key = 0;
    std::shared_ptr<const void> value;
    std::shared_ptr<const TaskLocalNode> outer;
};
using TaskLocalChain = std::shared_ptr<const TaskLocalNode>;

/// The calling thread's innermost binding (empty when nothing is bound).
TaskLocalChain& currentTaskLocalChain() noexcept;
/// A key no other TaskLocal in this process has or will have.
std::uint64_t nextTaskLocalKey() noexcept;
/// The innermost value bound for `key` on the calling thread, or null.
const void* findTaskLocal(std::uint64_t key) noexcept;

/// Pushes one binding on construction and restores the previous chain on
/// destruction. Must be destroyed on the thread that made it.
class TaskLocalPush {
public:
    TaskLocalPush(std::uint64_t key, std::shared_ptr<const void> value);
    ~TaskLocalPush();
    TaskLocalPush(const TaskLocalPush&) = delete;
    TaskLocalPush& operator=(const TaskLocalPush&) = delete;

private:
    TaskLocalChain saved_;
};

} // namespace detail

/// A snapshot of every task-local binding of a thread at one moment, of every
/// TaskLocal type. A task runs on one thread for its whole life, so binding
/// values to the thread is sound; whatever hands work to another thread takes
/// `TaskContext::current()` along and runs the work inside `Scope` (spawn(),
/// TaskGroup and SerialExecutor do so).
class TaskContext {
public:
    /// The empty context: every TaskLocal reads its default.
    TaskContext() = default;

    /// The calling thread's bindings as they are now.
    static TaskContext current() { return TaskContext(detail::currentTaskLocalChain()); }

    /// Makes a context the calling thread's current one for the life of the
    /// scope, replacing (not merging with) what was bound; the previous
    /// bindings come back on destruction. Destroy on the same thread.
    class Scope {
    public:
        explicit Scope(const TaskContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        detail::TaskLocalChain saved_;
    };

    /// Runs `fn` on the calling thread with this context current.
    template <class F>
    decltype(auto) run(F&& fn) const {
        Scope scope(*this);
        return std::invoke(std::forward<F>(fn));
    }

private:
    explicit TaskContext(detail::TaskLocalChain chain) : chain_(std::move(chain)) {}
    detail::TaskLocalChain chain_;
};

/// A value bound for the extent of an operation and inherited by the work it
/// starts. Declare one as a long-lived object (a static or a namespace-scope
/// variable); it holds only its identity and its default value.
template <class T>
class TaskLocal {
public:
    TaskLocal()
        requires std::default_initializable<T>
        : TaskLocal(T{}) {}
    explicit TaskLocal(T defaultValue)
        : key_(detail::nextTaskLocalKey()), default_(std::move(defaultValue)) {}
    TaskLocal(const TaskLocal&) = delete;
    TaskLocal& operator=(const TaskLocal&) = delete;

    /// The innermost value bound on the calling thread, or the default.
    T get() const {
        const void* bound = detail::findTaskLocal(key_);
        return bound ? *static_cast<const T*>(bound) : default_;
    }

    /// Whether any binding of this value is in effect on the calling thread.
    bool isBound() const { return detail::findTaskLocal(key_) != nullptr; }

    /// Binds `value` for the life of the binding object (RAII). Bindings nest;
    /// destroy them in reverse order of creation, on the creating thread.
    class Binding {
    public:
        Binding(const TaskLocal& local, T value)
            : push_(local.key_, std::make_shared<const T>(std::move(value))) {}

    private:
        detail::TaskLocalPush push_;
    };

    /// Runs `fn` with `value` bound, returning what `fn` returns.
    template <class F>
    decltype(auto) withValue(T value, F&& fn) const {
        Binding binding(*this, std::move(value));
        return std::invoke(std::forward<F>(fn));
    }

private:
    std::uint64_t key_;
    T default_;
};

} // namespace vesk
