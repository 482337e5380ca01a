#pragma once

#include <exception>

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <utility>

#include "Base/Concurrency/TaskLocal.h"
#include "Base/Core/Error.h"

namespace vesk {

/// The one case of CancellationError.
enum class CancellationErrorCase { cancelled };

inline constexpr std::pair<CancellationErrorCase, std::string_view> kCancellationErrorCaseRaw[] = {
    {CancellationErrorCase::cancelled, "cancelled"},
};

constexpr std::string_view toString(CancellationErrorCase errorCase) {
    return rawCode(kCancellationErrorCaseRaw, errorCase);
}

/// Thrown by work that stops because its task was cancelled.
class CancellationError : public CaseError<CancellationErrorCase> {
public:
    CancellationError() : CaseError(Case::cancelled, "The operation was cancelled.") {}
};

/// Keeps an on-cancel callback registered for as long as it lives. Resetting
/// or destroying it unregisters the callback; if the callback is running on
/// another thread at that moment, this waits for it to return.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&&) noexcept = default;
    CancellationRegistration& operator=(CancellationRegistration&&) noexcept = default;
    ~CancellationRegistration() = default;

    void reset() noexcept { callback_.reset(); }
    explicit operator bool() const noexcept { return callback_ != nullptr; }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    std::unique_ptr<Callback> callback_;
};

/// The reading side of a cancellation signal, cheap to copy. A
/// default-constructed token can never be cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}

    /// The current task's token (a task-local value); a token that is never
    /// cancelled outside any task.
    static CancellationToken current();

    bool isCancelled() const noexcept { return token_.stop_requested(); }
    bool canBeCancelled() const noexcept { return token_.stop_possible(); }
    /// Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    /// Registers `fn` to run once when the token is cancelled: on the
    /// cancelling thread, or at once on this thread when already cancelled.
    /// `fn` must be quick and must not block on the canceller; an exception
    /// escaping it is discarded. The returned registration must be kept.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> fn) const;

    /// For waits that take a std::stop_token (std::condition_variable_any).
    const std::stop_token& stopToken() const noexcept { return token_; }

    friend bool operator==(const CancellationToken&, const CancellationToken&) = default;

private:
    std::stop_token token_;
};

/// The owning side of a cancellation signal. Copies share one signal.
class CancellationSource {
public:
    /// An independent signal.
    CancellationSource();
    /// A signal that is also raised when `parent` is (at once if it already
    /// is). Cancelling the child leaves the parent alone.
    explicit CancellationSource(const CancellationToken& parent);

    CancellationToken token() const { return CancellationToken(source_.get_token()); }
    /// Raises the signal, running the registered callbacks on this thread.
    /// Returns true for the call that raised it, false if it already was.
    bool cancel() noexcept { return source_.request_stop(); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::shared_ptr<CancellationRegistration> parentLink_;
};

namespace detail {
const TaskLocal<CancellationToken>& currentCancellationTokenLocal();
}

/// Makes `token` the current task's token on this thread for the binding's
/// life. spawn() binds each task's own token; bind one by hand only when
/// running work on a thread you started yourself.
class CancellationBinding {
public:
    explicit CancellationBinding(CancellationToken token)
        : binding_(detail::currentCancellationTokenLocal(), std::move(token)) {}

private:
    TaskLocal<CancellationToken>::Binding binding_;
};

/// Whether the current task has been cancelled.
inline bool isTaskCancelled() { return CancellationToken::current().isCancelled(); }

/// Throws CancellationError when the current task has been cancelled.
inline void checkCancellation() { CancellationToken::current().throwIfCancelled(); }

/// Whether `error` is a CancellationError.
inline bool isCancellationError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace vesk
