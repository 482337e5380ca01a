#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Base/Concurrency/Cancellation.h"

namespace vesk {

/// What happened to a value handed to AsyncStream::Continuation::yield().
enum class AsyncStreamYieldResult {
    enqueued,   ///< buffered or handed to the waiting consumer
    dropped,    ///< the buffer policy dropped a value (this one or an older one)
    terminated, ///< the stream had already ended; the value was discarded
};

/// Why a stream ended, as told to its on-termination callback.
enum class AsyncStreamTermination {
    finished,  ///< the producer called finish()
    cancelled, ///< the consumer was cancelled or dropped the stream
};

/// How many values a stream holds for a consumer that is not waiting.
struct AsyncStreamBuffering {
    enum class Kind { unbounded, bufferingOldest, bufferingNewest };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    /// Keeps every value.
    static constexpr AsyncStreamBuffering unbounded() { return {}; }
    /// Keeps the first `limit` values; later ones are dropped while it is full.
    static constexpr AsyncStreamBuffering bufferingOldest(std::size_t limit) {
        return {Kind::bufferingOldest, limit};
    }
    /// Keeps the last `limit` values; the oldest is dropped to make room.
    static constexpr AsyncStreamBuffering bufferingNewest(std::size_t limit) {
        return {Kind::bufferingNewest, limit};
    }
};

namespace detail {

template <class T>
class AsyncStreamState {
public:
    using OnTermination = std::function<void(AsyncStreamTermination)>;

    explicit AsyncStreamState(AsyncStreamBuffering buffering) : buffering_(buffering) {}

    AsyncStreamYieldResult yield(T value) {
        std::optional<T> discarded; // destroyed outside the lock
        AsyncStreamYieldResult result = AsyncStreamYieldResult::enqueued;
        {
            std::lock_guard lock(mutex_);
            if (terminated_) {
                discarded.emplace(std::move(value));
                return AsyncStreamYieldResult::terminated;
            }
            const bool handOver = waiting_ > 0 && buffer_.empty();
            if (handOver || buffering_.kind == AsyncStreamBuffering::Kind::unbounded ||
                buffer_.size() < buffering_.limit) {
                buffer_.push_back(std::move(value));
            } else if (buffering_.kind == AsyncStreamBuffering::Kind::bufferingOldest) {
                discarded.emplace(std::move(value));
                result = AsyncStreamYieldResult::dropped;
            } else if (buffering_.limit == 0) {
                discarded.emplace(std::move(value));
                result = AsyncStreamYieldResult::dropped;
            } else {
                discarded.emplace(std::move(buffer_.front()));
                buffer_.pop_front();
                buffer_.push_back(std::move(value));
                result = AsyncStreamYieldResult::dropped;
            }
        }
        if (result == AsyncStreamYieldResult::enqueued) changed_.notify_all();
        return result;
    }

    void finish(std::exception_ptr error) { terminate(AsyncStreamTermination::finished, std::move(error)); }

    void cancel() { terminate(AsyncStreamTermination::cancelled, nullptr); }

    void setOnTermination(OnTermination callback) {
        std::unique_lock lock(mutex_);
        if (terminated_) {
            lock.unlock();
            if (callback) callback(*reason_);
            return;
        }
        std::swap(onTermination_, callback);
        lock.unlock(); // the replaced callback dies outside the lock
    }

    bool isTerminated() const {
        std::lock_guard lock(mutex_);
        return terminated_;
    }

    std::optional<T> next(const CancellationToken& token) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (token.isCancelled()) {
                lock.unlock();
                cancel();
                throw CancellationError();
            }
            if (!buffer_.empty()) {
                std::optional<T> value(std::move(buffer_.front()));
                buffer_.pop_front();
                return value;
            }
            if (terminated_) {
                if (auto error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
                return std::nullopt;
            }
            ++waiting_;
            changed_.wait(lock, token.stopToken(), [&] { return !buffer_.empty() || terminated_; });
            --waiting_;
        }
    }

private:
    void terminate(AsyncStreamTermination reason, std::exception_ptr error) {
        OnTermination callback;
        std::deque<T> dropped; // destroyed outside the lock
        {
            std::lock_guard lock(mutex_);
            if (terminated_) return;
            terminated_ = true;
            reason_ = reason;
            error_ = std::move(error);
            if (reason == AsyncStreamTermination::cancelled) dropped.swap(buffer_);
            callback.swap(onTermination_);
        }
        changed_.notify_all();
        if (callback) callback(reason);
    }

    const AsyncStreamBuffering buffering_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> buffer_;
    int waiting_ = 0;
    bool terminated_ = false;
    std::optional<AsyncStreamTermination> reason_;
    std::exception_ptr error_;
    OnTermination onTermination_;
};

} // namespace detail

/// A one-consumer channel of values from producers on other threads.
///
/// The producer side is the Continuation: yield() values, then finish() or
/// finish(error). When the last copy of a continuation is destroyed without
/// finishing, the stream finishes, so a consumer never waits forever on a
/// producer that is gone. The consumer side is the stream itself: next()
/// blocks for the next value and returns nullopt at the end; after
/// finish(error) the buffered values come first, then the error is thrown
/// once, then nullopt.
///
/// The on-termination callback runs exactly once, on the thread that ends the
/// stream: at finish() (before the consumer has drained the buffer), or when
/// the consumer is cancelled while in next(), or when the stream object is
/// destroyed. It runs outside any lock and may yield or finish (to no effect).
template <class T>
class AsyncStream {
public:
    class Continuation {
    public:
        /// Offers `value` to the consumer under the buffering policy.
        AsyncStreamYieldResult yield(T value) const { return producer_->state->yield(std::move(value)); }
        /// Ends the stream; buffered values are still delivered. Later
        /// finishes and yields are ignored.
        void finish() const { producer_->state->finish(nullptr); }
        /// Ends the stream with `error`, thrown by next() after the buffered
        /// values.
        void finish(std::exception_ptr error) const { producer_->state->finish(std::move(error)); }
        /// Sets the callback told once how the stream ended, replacing an
        /// earlier one; set on an already ended stream it runs at once.
        void onTermination(std::function<void(AsyncStreamTermination)> callback) const {
            producer_->state->setOnTermination(std::move(callback));
        }
        /// Whether the stream has ended (finished or cancelled).
        bool isTerminated() const { return producer_->state->isTerminated(); }

    private:
        friend class AsyncStream;
        struct Producer {
            explicit Producer(std::shared_ptr<detail::AsyncStreamState<T>> s) : state(std::move(s)) {}
            ~Producer() { state->finish(nullptr); }
            Producer(const Producer&) = delete;
            Producer& operator=(const Producer&) = delete;
            std::shared_ptr<detail::AsyncStreamState<T>> state;
        };
        explicit Continuation(std::shared_ptr<Producer> producer) : producer_(std::move(producer)) {}
        std::shared_ptr<Producer> producer_;
    };

    /// A stream and the continuation that feeds it.
    static std::pair<AsyncStream, Continuation> makeStream(
        AsyncStreamBuffering buffering = AsyncStreamBuffering::unbounded()) {
        auto state = std::make_shared<detail::AsyncStreamState<T>>(buffering);
        Continuation continuation(std::make_shared<typename Continuation::Producer>(state));
        return {AsyncStream(std::move(state)), std::move(continuation)};
    }

    /// A stream whose continuation is handed to `build`, which typically
    /// stores it or starts the producing work with it.
    template <class Build>
    explicit AsyncStream(AsyncStreamBuffering buffering, Build&& build) {
        auto [stream, continuation] = makeStream(buffering);
        state_ = std::move(stream.state_);
        std::invoke(std::forward<Build>(build), std::move(continuation));
    }
    template <class Build>
    explicit AsyncStream(Build&& build)
        requires std::invocable<Build, Continuation>
        : AsyncStream(AsyncStreamBuffering::unbounded(), std::forward<Build>(build)) {}

    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    /// Dropping the stream ends it as cancelled.
    ~AsyncStream() { release(); }

    /// The next value, or nullopt once the stream has ended and been drained.
    /// Throws the finishing error once, and CancellationError (ending the
    /// stream as cancelled) when `token` is or becomes cancelled.
    std::optional<T> next(const CancellationToken& token) { return state_->next(token); }
    /// next() on the current task's token.
    std::optional<T> next() { return next(CancellationToken::current()); }

    /// Ends the stream from the consumer side, as being cancelled does.
    void cancel() { state_->cancel(); }

private:
    explicit AsyncStream(std::shared_ptr<detail::AsyncStreamState<T>> state) : state_(std::move(state)) {}
    void release() {
        if (state_) state_->cancel();
        state_.reset();
    }

    std::shared_ptr<detail::AsyncStreamState<T>> state_;
};

} // namespace vesk
