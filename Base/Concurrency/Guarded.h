#pragma once

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "Base/Concurrency/Cancellation.h"

namespace vesk {

/// State that lives behind one mutex: the building block of every "actor".
/// The state is reached only inside a closure that runs with the lock held,
/// so no lock can outlive a call, and a closure may not hand back a reference
/// into the state (the result type must not be a reference).
///
/// The house rule for closures: touch the state and return. Never call
/// another service, a user callback or blocking I/O inside: copy what you
/// need, leave the closure, call, then re-check in a new closure. Calling
/// into the same Guarded from inside its own closure is a deadlock and is
/// caught by an assertion in debug builds.
template <class T>
class Guarded {
public:
    // Not constrained on T being default-initializable: clang evaluates such
    // a constraint while an enclosing class is still incomplete and then
    // judges a nested state record with member initialisers not
    // constructible. Value-initialises, so a state without initialisers
    // starts zeroed.
    Guarded() : value_() {}
    explicit Guarded(T value) : value_(std::move(value)) {}
    template <class... Args>
    explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    /// Runs `fn(T&)` under the lock and returns its result. Wakes waiters of
    /// waitUntil() afterwards, also when `fn` throws.
    template <class F>
    auto withLock(F&& fn) -> std::invoke_result_t<F, T&> {
        using R = std::invoke_result_t<F, T&>;
        static_assert(!std::is_reference_v<R>, "a reference into guarded state must not leave the lock");
        Locked locked(*this);
        NotifyOnExit notify{*this};
        return std::invoke(std::forward<F>(fn), value_);
    }

    /// Runs `fn(const T&)` under the lock and returns its result.
    template <class F>
    auto read(F&& fn) const -> std::invoke_result_t<F, const T&> {
        using R = std::invoke_result_t<F, const T&>;
        static_assert(!std::is_reference_v<R>, "a reference into guarded state must not leave the lock");
        Locked locked(*this);
        return std::invoke(std::forward<F>(fn), std::as_const(value_));
    }

    /// A copy of the state.
    T snapshot() const
        requires std::copy_constructible<T>
    {
        return read([](const T& value) { return value; });
    }

    /// Blocks until `pred(const T&)` holds, re-checking after every
    /// withLock(). Throws CancellationError when `token` is cancelled first.
    template <class Pred>
    void waitUntil(Pred&& pred, const CancellationToken& token = CancellationToken::current()) const {
        Locked locked(*this);
        wait(locked, pred, token);
    }

    /// As waitUntil(pred, token), then runs `fn(T&)` under the same lock, so
    /// that what `pred` saw is still true for `fn`; returns `fn`'s result.
    template <class Pred, class F>
    auto waitUntil(Pred&& pred, F&& fn, const CancellationToken& token = CancellationToken::current())
        -> std::invoke_result_t<F, T&> {
        using R = std::invoke_result_t<F, T&>;
        static_assert(!std::is_reference_v<R>, "a reference into guarded state must not leave the lock");
        Locked locked(*this);
        wait(locked, pred, token);
        NotifyOnExit notify{*this};
        return std::invoke(std::forward<F>(fn), value_);
    }

private:
    // Holds the mutex and records the owning thread so that a re-entrant
    // call trips an assertion instead of hanging.
    class Locked {
    public:
        explicit Locked(const Guarded& guarded) : guarded_(guarded) {
            assert(guarded.owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
                   "re-entrant use of a Guarded from inside its own closure");
            lock_ = std::unique_lock(guarded.mutex_);
            guarded_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Locked() { guarded_.owner_.store(std::thread::id(), std::memory_order_relaxed); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

        std::unique_lock<std::mutex>& lock() { return lock_; }

    private:
        const Guarded& guarded_;
        std::unique_lock<std::mutex> lock_;
    };

    struct NotifyOnExit {
        const Guarded& guarded;
        ~NotifyOnExit() {
            if (guarded.waiters_ > 0) guarded.changed_.notify_all();
        }
    };

    template <class Pred>
    void wait(Locked& locked, Pred& pred, const CancellationToken& token) const {
        ++waiters_;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        bool satisfied = false;
        try {
            satisfied = changed_.wait(locked.lock(), token.stopToken(),
                                      [&] { return static_cast<bool>(std::invoke(pred, std::as_const(value_))); });
        } catch (...) {
            owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
            --waiters_;
            throw;
        }
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        --waiters_;
        if (!satisfied) throw CancellationError();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable std::atomic<std::thread::id> owner_{};
    mutable int waiters_ = 0; // guarded by mutex_
    T value_{};
};

} // namespace vesk
