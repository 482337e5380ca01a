#pragma once

#include "AgentRuntime/Ask/AcceptedAskRequest.h"
#include "Base/Concurrency/TaskLocal.h"
#include "VeskKit/Records/AskFailure.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vesk::agent {

/// Why the work of one accepted request was cancelled, written down by the
/// parties that know before they act: the deadline watchdog marks it before
/// it cancels (and cancels only when the mark took), the ledger records the
/// request's terminal status and any handoff to an owner that completes the
/// request. The turn and the voice lane then ask `failure` whether the
/// cancellation stands for a timeout.
///
/// `recordTerminal`, `recordHandoff` and `failure` act only when the cause's
/// request id is not empty and equals the id they are given. Every operation
/// takes the mutex for its few field reads and writes only, so any thread may
/// call any of them.
class AskTurnCancellationCause {
public:
    /// The failure code of a turn stopped by its local deadline.
    static constexpr std::string_view kDeadlineFailureCode = "ask_turn_deadline_exceeded";
    /// The service detail of that failure. A turn that fails with `timeout`
    /// through `failure` reports the failure `timeout`, this code, this
    /// detail and no HTTP status, network code, correlation or provider code.
    // DeveloperTaskFailureMetadata::localDeadlineExceeded() carries the same
    // two (a test keeps them equal).
    static constexpr std::string_view kDeadlineServiceDetail = "operation=ask_turn phase=local_deadline";

    explicit AskTurnCancellationCause(std::string requestID) : requestID_(std::move(requestID)) {}

    const std::string& requestID() const noexcept { return requestID_; }

    /// Sets the deadline mark; true only when this call set it (never after a
    /// handoff or a terminal status).
    bool recordDeadlineExceeded();
    /// The first non-pending terminal status wins; `done` clears the mark.
    void recordTerminal(const AcceptedAskRequestStatus& status);
    /// Unless a terminal status is recorded: handed off, mark cleared.
    void recordHandoff(const std::optional<std::string>& requestID);
    /// `timeout` when the mark is set, the request was not handed off, and it
    /// has no terminal status or one that failed with the deadline code or
    /// "timeout"; nothing otherwise.
    std::optional<kit::AskFailure> failure(const std::optional<std::string>& requestID) const;

    bool isMarked() const;
    bool isHandedOff() const;
    std::optional<AcceptedAskRequestStatus> retainedTerminalStatus() const;
    std::optional<AcceptedAskRequestOutcome> retainedTerminalOutcome() const;

private:
    bool matches(const std::optional<std::string>& requestID) const {
        return !requestID_.empty() && requestID && *requestID == requestID_;
    }

    const std::string requestID_;
    mutable std::mutex mutex_;
    bool deadlineExceeded_ = false;
    bool handedOff_ = false;
    std::optional<AcceptedAskRequestStatus> terminal_;
};

/// The cause bound around the work of one accepted request (none by
/// default); tasks started inside the binding inherit it.
struct AskTurnCancellation {
    static const TaskLocal<std::shared_ptr<AskTurnCancellationCause>>& cause();
};

} // namespace vesk::agent
