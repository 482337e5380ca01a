#pragma once

#include "Base/Time/Clock.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// The in-memory record of the user's most recent accepted requests (tasks)
/// and what happened in each, plus the most recent voice capture attempts.
/// For developer diagnostics only: while `enabled` answers false nothing is
/// recorded and every read is empty. Nothing is written to disk.
///
/// Bounded: at most `taskCapacity` tasks (the earliest begun is evicted with
/// its events), `eventCapacity` events per task (an overflowing list is cut
/// back by `reservedIndices`, so the accepted request, the last terminal
/// event, the causal milestones and the newest events survive) and
/// `taskCapacity` capture attempts. Every stored event is in its
/// metadata-only form.
///
/// Safe to call from any thread. One non-recursive lock, held for the whole
/// of each operation; no other lock is taken, and no closure is called, while
/// it is held (callers may hold their own locks while calling in).
/// Predicates, identifiers, redaction and reduction run before the lock.
class DeveloperTaskTimeline {
public:
    using Enabled = std::function<bool()>;

    static constexpr std::int64_t kMaximumTasks = 12;
    static constexpr std::int64_t kMaximumEvents = 160;

    /// Capacities are clamped into 1...12 and 2...160. Without `enabled`, the
    /// timeline follows DeveloperDiagnosticsAccess::isEnabled(). Times come
    /// from `clock` (the system clock by default).
    DeveloperTaskTimeline(std::int64_t taskCapacity, std::int64_t eventCapacity, Enabled enabled = {},
                          std::shared_ptr<const Clock> clock = nullptr);
    DeveloperTaskTimeline(const DeveloperTaskTimeline&) = delete;
    DeveloperTaskTimeline& operator=(const DeveloperTaskTimeline&) = delete;

    /// The process-wide timeline: 12 tasks, 160 events, the default predicate.
    static const std::shared_ptr<DeveloperTaskTimeline>& shared();

    std::int64_t taskCapacity() const noexcept { return taskCapacity_; }
    std::int64_t eventCapacity() const noexcept { return eventCapacity_; }
    /// Asks the predicate afresh.
    bool isEnabled() const { return enabled_(); }

    // Writing.

    /// Begins a task for an accepted request and returns its ID, or nothing
    /// when nothing was recorded. The ID is `requestID` when it is a token of
    /// at most 128 bytes (a rejected one records nothing), else a new UUIDv7.
    /// Beginning an existing task adds no event and only binds a thread the
    /// task did not have.
    std::optional<std::string> begin(std::string_view request, DeveloperTaskOrigin origin,
                                     std::optional<std::string_view> threadID = std::nullopt,
                                     std::optional<std::string_view> invocationSource = std::nullopt,
                                     std::optional<std::string_view> requestID = std::nullopt,
                                     std::optional<std::int64_t> acceptedAt = std::nullopt);

    /// Appends an event (now, metadata-only) to a task that is kept.
    void record(std::optional<std::string_view> taskID, DeveloperTaskStage stage, std::string_view title,
                std::optional<std::string_view> detail = std::nullopt,
                std::optional<std::string_view> errorCode = std::nullopt,
                std::optional<std::string_view> correlationID = std::nullopt,
                std::optional<DeveloperExecutionMetadata> execution = std::nullopt);

    /// Binds (or rebinds) a task's thread; false when nothing was updated.
    bool bindThread(std::optional<std::string_view> taskID, std::string_view threadID);

    /// Appends a timing event (already metadata-only) and adds it to the
    /// task's phase totals (and lane totals when `modelLane` is given):
    /// a start without `finishedAfter`, an end with its milliseconds. False
    /// when off or when the task holds no accepted first event.
    bool recordTiming(const DeveloperTaskEvent& event, DeveloperTaskSpanOperation operation,
                      std::optional<UsageLane> modelLane, std::optional<double> finishedAfter);

    /// Appends an event already in metadata-only form under its own task ID
    /// (dropped when the task is not kept). Asks the predicate first.
    void append(const DeveloperTaskEvent& event);

    /// Begins a pending capture attempt; its ID, or nothing when off.
    std::optional<std::string> beginCaptureAttempt(std::uint64_t generation, bool isRetry);

    /// Finishes a pending attempt once; `pending` as outcome changes nothing.
    /// The error code is kept only as a token of at most 96 bytes, the status
    /// only within 100...599.
    void finishCaptureAttempt(std::optional<std::string_view> id, AcceptedAskRequestOutcome outcome,
                              std::optional<std::string_view> errorCode = std::nullopt,
                              std::optional<int> httpStatus = std::nullopt,
                              std::optional<int> networkCode = std::nullopt);

    /// Empties the timeline, whether enabled or not.
    void removeAll();

    // Reading.

    std::optional<DeveloperTaskIdentity> latestTask() const;
    /// The events of the most recent tasks, oldest task first: per task the
    /// selection under `eventLimit` (2...eventCapacity), or every event of a
    /// task that failed.
    std::vector<DeveloperTaskEvent> recentSnapshots(std::int64_t taskLimit, std::int64_t eventLimit) const;
    /// The selection of one task's events (the latest task without an ID)
    /// under `limit` clamped into 0...160.
    std::vector<DeveloperTaskEvent> snapshot(std::optional<std::string_view> taskID, std::int64_t limit) const;
    /// The newest `limit` capture attempts (at most taskCapacity), oldest first.
    std::vector<DeveloperCaptureAttempt> captureSnapshot(std::int64_t limit) const;

    // Causal selection: pure functions of a task's events.

    /// The milestone events that explain a task, in rank order (at most 16
    /// distinct indices): the first failure, a failed navigation boundary, the
    /// last context assembly, navigation and step outcomes, destinations,
    /// speech recognition and the execution transitions.
    static std::vector<std::size_t> causalIndices(const std::vector<DeveloperTaskEvent>& events);
    /// The indices to keep under `limit`, ascending: the accepted event, the
    /// last terminal event, the causal milestones while a place stays free for
    /// the newest, then the newest events. All of them when they fit.
    static std::vector<std::size_t> reservedIndices(const std::vector<DeveloperTaskEvent>& events,
                                                    std::int64_t limit);
    /// The first `limit` causal events, in rank order.
    static std::vector<DeveloperTaskEvent> causalEvents(const std::vector<DeveloperTaskEvent>& events,
                                                        std::int64_t limit);

private:
    std::int64_t nowMillis() const;
    void appendLocked(const DeveloperTaskEvent& event);

    const std::int64_t taskCapacity_;
    const std::int64_t eventCapacity_;
    const Enabled enabled_;
    const std::shared_ptr<const Clock> clock_;

    mutable std::mutex lock_;
    std::vector<DeveloperTaskIdentity> tasks_;
    std::map<std::string, std::vector<DeveloperTaskEvent>, std::less<>> eventsByTask_;
    std::vector<DeveloperCaptureAttempt> captureAttempts_;
};

} // namespace vesk::kit
