#include "AgentRuntime/Ask/AskTurnCancellationCause.h"

namespace vesk::agent {

bool AskTurnCancellationCause::recordDeadlineExceeded() {
    std::lock_guard lock(mutex_);
    if (handedOff_ || terminal_ || deadlineExceeded_) return false;
    deadlineExceeded_ = true;
    return true;
}

void AskTurnCancellationCause::recordTerminal(const AcceptedAskRequestStatus& status) {
    if (!matches(status.requestID) || status.outcome == AcceptedAskRequestOutcome::pending) return;
    std::lock_guard lock(mutex_);
    if (terminal_) return;
    terminal_ = status;
    if (status.outcome == AcceptedAskRequestOutcome::done) deadlineExceeded_ = false;
}

void AskTurnCancellationCause::recordHandoff(const std::optional<std::string>& requestID) {
    if (!matches(requestID)) return;
    std::lock_guard lock(mutex_);
    if (terminal_) return;
    handedOff_ = true;
    deadlineExceeded_ = false;
}

std::optional<kit::AskFailure> AskTurnCancellationCause::failure(const std::optional<std::string>& requestID) const {
    if (!matches(requestID)) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!deadlineExceeded_ || handedOff_) return std::nullopt;
    if (!terminal_) return kit::AskFailure::timeout;
    if (terminal_->outcome == AcceptedAskRequestOutcome::failed && terminal_->failureCode &&
        (*terminal_->failureCode == kDeadlineFailureCode || *terminal_->failureCode == "timeout")) {
        return kit::AskFailure::timeout;
    }
    return std::nullopt;
}

bool AskTurnCancellationCause::isMarked() const {
    std::lock_guard lock(mutex_);
    return deadlineExceeded_;
}

bool AskTurnCancellationCause::isHandedOff() const {
    std::lock_guard lock(mutex_);
    return handedOff_;
}

std::optional<AcceptedAskRequestStatus> AskTurnCancellationCause::retainedTerminalStatus() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

std::optional<AcceptedAskRequestOutcome> AskTurnCancellationCause::retainedTerminalOutcome() const {
    std::lock_guard lock(mutex_);
    if (!terminal_) return std::nullopt;
    return terminal_->outcome;
}

const TaskLocal<std::shared_ptr<AskTurnCancellationCause>>& AskTurnCancellation::cause() {
    static const TaskLocal<std::shared_ptr<AskTurnCancellationCause>> local;
    return local;
}

} // namespace vesk::agent
