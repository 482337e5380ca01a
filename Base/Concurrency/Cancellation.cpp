#include "Base/Concurrency/Cancellation.h"

namespace vesk {

namespace detail {
const TaskLocal<CancellationToken>& currentCancellationTokenLocal() {
    static const TaskLocal<CancellationToken> local;
    return local;
}
} // namespace detail

CancellationToken CancellationToken::current() { return detail::currentCancellationTokenLocal().get(); }

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) throw CancellationError();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> fn) const {
    CancellationRegistration registration;
    if (!canBeCancelled() || !fn) return registration;
    // std::stop_callback terminates the process when its callback throws;
    // a callback's failure must not take the canceller down with it.
    std::function<void()> guarded = [fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
        }
    };
    registration.callback_ = std::make_unique<CancellationRegistration::Callback>(token_, std::move(guarded));
    return registration;
}

CancellationSource::CancellationSource() = default;

CancellationSource::CancellationSource(const CancellationToken& parent) {
    if (!parent.canBeCancelled()) return;
    parentLink_ = std::make_shared<CancellationRegistration>(
        parent.onCancel([source = source_]() mutable { source.request_stop(); }));
}

} // namespace vesk
