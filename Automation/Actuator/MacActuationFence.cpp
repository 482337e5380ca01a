#include "Automation/Actuator/MacActuationFence.h"

#include "Base/Concurrency/Cancellation.h"

namespace vesk::automation {

const TaskLocal<std::function<bool()>>& MacActuationFence::ownsInput() {
    static const TaskLocal<std::function<bool()>> local;
    return local;
}

const TaskLocal<std::function<bool()>>& MacActuationFence::validateBeforeEffect() {
    static const TaskLocal<std::function<bool()>> local;
    return local;
}

void MacActuationFence::check() {
    checkCancellation();
    const auto owns = ownsInput().get();
    if (owns && !owns()) throw CancellationError();
}

void MacActuationFence::revalidate() {
    check();
    const auto validate = validateBeforeEffect().get();
    if (validate && !validate()) throw CancellationError();
    check();
}

void MacActuationPermit::check() {
    if (!MacActuationFence::ownsInput().get() || !MacActuationFence::validateBeforeEffect().get()) {
        throw CancellationError();
    }
    MacActuationFence::check();
}

void MacActuationPermit::revalidate() {
    check();
    MacActuationFence::revalidate();
}

const TaskLocal<std::optional<std::int32_t>>& nativeActuationTargetProcess() {
    static const TaskLocal<std::optional<std::int32_t>> local;
    return local;
}

} // namespace vesk::automation
