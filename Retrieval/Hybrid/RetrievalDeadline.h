#pragma once

#include "Base/Concurrency/AsyncStream.h"
#include "Base/Concurrency/Cancellation.h"
#include "Base/Concurrency/Task.h"
#include "Base/Core/Error.h"
#include "Base/Time/Clock.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vesk::retrieval {

/// The one case of RetrievalDeadlineExceeded.
enum class RetrievalDeadlineExceededCase { exceeded };

inline constexpr std::pair<RetrievalDeadlineExceededCase, std::string_view> kRetrievalDeadlineExceededCaseRaw[] = {
    {RetrievalDeadlineExceededCase::exceeded, "exceeded"},
};

constexpr std::string_view toString(RetrievalDeadlineExceededCase errorCase) {
    return rawCode(kRetrievalDeadlineExceededCaseRaw, errorCase);
}

/// The time limit of a retrieval step passed before the step answered.
class RetrievalDeadlineExceeded : public CaseError<RetrievalDeadlineExceededCase> {
public:
    RetrievalDeadlineExceeded() : CaseError(Case::exceeded, "The retrieval step ran out of time.") {}
};

/// Bounds one blocking retrieval step by a time limit.
///
/// `run` races the operation against a sleep of the limit, each on its own
/// thread outside the caller's cancellation (the caller's cancellation
/// reaches them only through this call). The first to finish decides; the
/// other is cancelled and never awaited: an operation that ignores
/// cancellation runs on in the background and its result is dropped, so it
/// must own (by value or shared ownership) everything it touches. Both
/// threads carry the caller's task-local values.
struct RetrievalDeadline {
    RetrievalDeadline() = delete;

    using Exceeded = RetrievalDeadlineExceeded;
    /// Returns after the duration; throws CancellationError when the
    /// current task is cancelled first.
    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    /// Sleeps on `clock`'s monotonic time (which counts across suspend) from
    /// the moment the sleep starts.
    static Sleep sleepOn(std::shared_ptr<const Clock> clock) {
        return [clock = std::move(clock)](std::chrono::nanoseconds duration) { clock->sleep(duration); };
    }
    /// `sleepOn` the system clock.
    static Sleep defaultSleep() { return sleepOn(SystemClock::shared()); }

    /// The operation's value when it arrives before `limit` has passed.
    /// Throws CancellationError when the caller is cancelled (before, while
    /// waiting, or when the value arrives), Exceeded at once for a limit of
    /// zero or below (the operation never starts) or when the sleep returns
    /// first, and otherwise the operation's own error unchanged.
    template <class F>
    static auto run(std::chrono::nanoseconds limit, Sleep sleep, F operation) -> std::invoke_result_t<F&> {
        using T = std::invoke_result_t<F&>;
        static_assert(!std::is_void_v<T>, "a bounded step returns its value");
        checkCancellation();
        if (limit <= std::chrono::nanoseconds::zero()) throw Exceeded();

        auto [stream, continuation] = AsyncStream<T>::makeStream();
        CancellationSource operationStop;
        CancellationSource sleeperStop;
        continuation.onTermination([operationStop, sleeperStop](AsyncStreamTermination) mutable {
            operationStop.cancel();
            sleeperStop.cancel();
        });

        spawnWithParent(operationStop.token(), [continuation, operation = std::move(operation)]() mutable {
            // An error is handed over after its catch block has ended, so the
            // exception is never freed here behind the reader's back.
            std::exception_ptr error;
            try {
                T value = operation();
                if (isTaskCancelled()) {
                    continuation.finish(std::make_exception_ptr(CancellationError()));
                    return;
                }
                continuation.yield(std::move(value));
            } catch (...) {
                error = std::current_exception();
            }
            continuation.finish(std::move(error));
        }).detach();
        spawnWithParent(sleeperStop.token(), [continuation, sleep = std::move(sleep), limit] {
            try {
                sleep(limit);
            } catch (...) {
                return; // cancelled: the race is decided elsewhere
            }
            continuation.finish(std::make_exception_ptr(Exceeded()));
        }).detach();

        std::optional<T> first;
        try {
            first = stream.next();
        } catch (...) {
            operationStop.cancel();
            sleeperStop.cancel();
            throw;
        }
        operationStop.cancel();
        sleeperStop.cancel();
        stream.cancel();
        if (isTaskCancelled()) throw CancellationError();
        if (!first) throw Exceeded();
        return std::move(*first);
    }

    /// `run` with the default sleep.
    template <class F>
    static auto run(std::chrono::nanoseconds limit, F operation) -> std::invoke_result_t<F&> {
        return run(limit, defaultSleep(), std::move(operation));
    }
};

} // namespace vesk::retrieval
