#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Base/Concurrency/Guarded.h"
#include "Base/Identifiers/UUID.h"

namespace vesk::kit {

/// The process-wide register of chat turns that present the work they
/// supervise: a turn acquires a lease for its request when it starts and
/// releases it when it ends, so the overlay neither shows nor reports that
/// progress a second time. At most one token per request; the later
/// acquisition wins, and a release with a superseded token changes nothing.
/// Nothing is persisted.
///
/// Every member is safe to call from any thread; the lock is held only for
/// one map lookup or change.
class TaskSupervisorPresentation final {
public:
    /// The one instance the app uses, made on first use and never released.
    static TaskSupervisorPresentation& shared();

    /// An empty register (the shared one, or a private one in tests).
    TaskSupervisorPresentation() = default;
    TaskSupervisorPresentation(const TaskSupervisorPresentation&) = delete;
    TaskSupervisorPresentation& operator=(const TaskSupervisorPresentation&) = delete;

    /// Stores a new random token for `requestID`, replacing any earlier one,
    /// and returns it.
    UUID acquire(std::string_view requestID);
    /// Frees `requestID` when `token` is its current token; otherwise (free,
    /// or another token) does nothing.
    void release(std::string_view requestID, const UUID& token);
    /// Whether `requestID` is held; false for an absent identifier.
    bool owns(const std::optional<std::string_view>& requestID) const;

private:
    Guarded<std::unordered_map<std::string, UUID>> owners_;
};

/// A held lease that is released when it goes out of scope, however the
/// scope is left (return or exception): the turn keeps one for its whole run.
class TaskSupervisorLease {
public:
    /// Acquires the lease of `requestID` in `presentation`.
    explicit TaskSupervisorLease(std::string requestID,
                                 TaskSupervisorPresentation& presentation = TaskSupervisorPresentation::shared());
    ~TaskSupervisorLease();
    TaskSupervisorLease(const TaskSupervisorLease&) = delete;
    TaskSupervisorLease& operator=(const TaskSupervisorLease&) = delete;

    const std::string& requestID() const noexcept { return requestID_; }
    const UUID& token() const noexcept { return token_; }

private:
    TaskSupervisorPresentation& presentation_;
    std::string requestID_;
    UUID token_;
};

} // namespace vesk::kit
