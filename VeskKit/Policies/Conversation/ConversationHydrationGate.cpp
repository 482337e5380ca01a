#include "VeskKit/Policies/Conversation/ConversationHydrationGate.h"

#include <utility>

namespace vesk::kit {

bool ConversationHydrationGate::isCurrent(const UUID& id) const noexcept {
    const auto* loading = std::get_if<Loading>(&state_);
    return loading != nullptr && loading->id == id;
}

UUID ConversationHydrationGate::begin(const UUID& id) {
    state_ = Loading{id};
    queuedSubmission_.reset();
    return id;
}

bool ConversationHydrationGate::enqueueIfLoading(Submission submission) {
    if (!isLoading()) return false;
    if (!queuedSubmission_) queuedSubmission_ = std::move(submission);
    return true;
}

std::optional<ConversationHydrationGate::Submission> ConversationHydrationGate::finish(const UUID& id) {
    if (!isCurrent(id)) return std::nullopt;
    state_ = Ready{};
    return std::exchange(queuedSubmission_, std::nullopt);
}

void ConversationHydrationGate::cancel() {
    state_ = Ready{};
    queuedSubmission_.reset();
}

void ConversationHydrationGate::discardQueuedSubmission() { queuedSubmission_.reset(); }

} // namespace vesk::kit
