#include "VeskKit/Services/Diagnostics/DeveloperTaskTimeline.h"

#include "Base/Identifiers/UUIDv7.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticsAccess.h"

#include <algorithm>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::size_t kMaximumIdentifierBytes = 128;
constexpr std::size_t kMaximumCaptureErrorCodeBytes = 96;

std::int64_t clamped(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::min(std::max(value, low), high);
}

using Events = std::vector<DeveloperTaskEvent>;
using Transition = DeveloperExecutionMetadata::Transition;
using EffectState = DeveloperExecutionMetadata::EffectState;

constexpr std::string_view kBoundary = "Computer-use navigation boundary";
constexpr std::string_view kStepOutcome = "Computer-use step outcome";
constexpr std::string_view kUnconfirmed = "Navigation remains unconfirmed";
constexpr std::string_view kContextAssembled = "Context assembled";
constexpr std::string_view kNavigationVerified = "Navigation verified";
constexpr std::string_view kSpeechResult = "Speech recognition result";

bool contains(const DeveloperTaskEvent& event, std::string_view text) {
    return event.detail && event.detail->find(text) != std::string::npos;
}

bool hasTransition(const DeveloperTaskEvent& event, Transition transition) {
    return event.execution && event.execution->transition() == transition;
}

bool isBoundary(const DeveloperTaskEvent& event) { return event.title == kBoundary; }
bool isStepOutcome(const DeveloperTaskEvent& event) { return event.title == kStepOutcome; }

/// One causal candidate: whether it takes the first or the last match.
struct Candidate {
    bool last;
    bool (*matches)(const DeveloperTaskEvent&);
};

constexpr Candidate kCandidates[] = {
    {false, [](const DeveloperTaskEvent& e) {
         return e.errorCode.has_value() || (e.execution && e.execution->isCausalFailure());
     }},
    {false, [](const DeveloperTaskEvent& e) {
         return e.errorCode.has_value() && (isBoundary(e) || e.title == kUnconfirmed);
     }},
    {true, [](const DeveloperTaskEvent& e) { return e.title == kContextAssembled; }},
    {false, [](const DeveloperTaskEvent& e) {
         return e.title == kNavigationVerified || (isStepOutcome(e) && contains(e, "kind=revealURL"));
     }},
    {true, [](const DeveloperTaskEvent& e) {
         return isStepOutcome(e) && e.execution && e.execution->effectState() == EffectState::verified;
     }},
    {false, [](const DeveloperTaskEvent& e) { return e.execution && e.execution->requestedDestination().has_value(); }},
    {false, [](const DeveloperTaskEvent& e) {
         return isBoundary(e) && (contains(e, "phase=navigation_handoff") || contains(e, "phase=destination_content"));
     }},
    {true, [](const DeveloperTaskEvent& e) { return isBoundary(e) && contains(e, "phase=successor"); }},
    {false, [](const DeveloperTaskEvent& e) { return isBoundary(e) && contains(e, "phase=task_binding"); }},
    {false, [](const DeveloperTaskEvent& e) { return e.title == kSpeechResult; }},
    {false, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::intentResolved); }},
    {false, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::capabilitiesSelected); }},
    {true, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::effectDispatched); }},
    {true, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::effectVerified); }},
    {true, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::recoveryStarted); }},
    {true, [](const DeveloperTaskEvent& e) { return hasTransition(e, Transition::ownerHandoff); }},
};

std::optional<std::size_t> find(const Events& events, const Candidate& candidate) {
    if (candidate.last) {
        for (std::size_t i = events.size(); i-- > 0;) {
            if (candidate.matches(events[i])) return i;
        }
    } else {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (candidate.matches(events[i])) return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> lastTerminal(const Events& events) {
    for (std::size_t i = events.size(); i-- > 0;) {
        if (isTerminal(events[i].stage)) return i;
    }
    return std::nullopt;
}

Events selecting(const Events& events, const std::vector<std::size_t>& indices) {
    Events out;
    out.reserve(indices.size());
    for (const auto index : indices) out.push_back(events[index]);
    return out;
}

/// Keeps the events at `indices` (ascending), moving them into place.
void keepOnly(Events& events, const std::vector<std::size_t>& indices) {
    std::size_t to = 0;
    for (const auto from : indices) {
        if (from != to) events[to] = std::move(events[from]);
        ++to;
    }
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(to), events.end());
}

void add(DeveloperTaskEvent::PhaseTotal& total, std::optional<double> finishedAfter) {
    if (finishedAfter) {
        total.finished += 1;
        total.milliseconds += *finishedAfter;
    } else {
        total.started += 1;
    }
}

} // namespace

DeveloperTaskTimeline::DeveloperTaskTimeline(std::int64_t taskCapacity, std::int64_t eventCapacity, Enabled enabled,
                                             std::shared_ptr<const Clock> clock)
    : taskCapacity_(clamped(taskCapacity, 1, kMaximumTasks)),
      eventCapacity_(clamped(eventCapacity, 2, kMaximumEvents)),
      enabled_(enabled ? std::move(enabled) : Enabled([] { return DeveloperDiagnosticsAccess::isEnabled(); })),
      clock_(clock ? std::move(clock) : std::shared_ptr<const Clock>(SystemClock::shared())) {}

const std::shared_ptr<DeveloperTaskTimeline>& DeveloperTaskTimeline::shared() {
    static const std::shared_ptr<DeveloperTaskTimeline> instance =
        std::make_shared<DeveloperTaskTimeline>(kMaximumTasks, kMaximumEvents);
    return instance;
}

std::int64_t DeveloperTaskTimeline::nowMillis() const { return clock_->now().unixMillis(); }

std::optional<std::string> DeveloperTaskTimeline::begin(std::string_view request, DeveloperTaskOrigin origin,
                                                        std::optional<std::string_view> threadID,
                                                        std::optional<std::string_view> invocationSource,
                                                        std::optional<std::string_view> requestID,
                                                        std::optional<std::int64_t> acceptedAt) {
    if (!enabled_()) return std::nullopt;
    std::string id;
    if (requestID) {
        auto token = DeveloperDiagnosticMetadata::token(requestID, kMaximumIdentifierBytes);
        if (!token) return std::nullopt;
        id = std::move(*token);
    } else {
        id = UUIDv7::generate(clock_->now());
    }
    auto thread = DeveloperDiagnosticMetadata::token(threadID, kMaximumIdentifierBytes);
    const std::int64_t startedAt = acceptedAt ? *acceptedAt : nowMillis();

    DeveloperExecutionMetadata::Fields fields;
    fields.transition = Transition::intentResolved;
    if (invocationSource) fields.invocationSource = std::string(*invocationSource);
    const DeveloperTaskEvent accepted =
        DeveloperTaskEvent(id, startedAt, DeveloperTaskStage::accepted,
                           origin == DeveloperTaskOrigin::typed ? "Accepted typed request" : "Accepted voice request",
                           DeveloperTaskEvent::clippedRequestText(request), std::nullopt, std::nullopt,
                           DeveloperExecutionMetadata(std::move(fields)))
            .metadataOnly();

    std::lock_guard guard(lock_);
    const auto existing = std::find_if(tasks_.begin(), tasks_.end(),
                                       [&](const DeveloperTaskIdentity& task) { return task.id == id; });
    if (existing == tasks_.end()) {
        tasks_.push_back(DeveloperTaskIdentity{.id = id, .threadID = std::move(thread), .startedAt = startedAt});
        eventsByTask_[id] = Events{accepted};
        if (static_cast<std::int64_t>(tasks_.size()) > taskCapacity_) {
            eventsByTask_.erase(tasks_.front().id);
            tasks_.erase(tasks_.begin());
        }
    } else if (!existing->threadID && thread) {
        existing->threadID = std::move(thread);
    }
    return id;
}

void DeveloperTaskTimeline::record(std::optional<std::string_view> taskID, DeveloperTaskStage stage,
                                   std::string_view title, std::optional<std::string_view> detail,
                                   std::optional<std::string_view> errorCode,
                                   std::optional<std::string_view> correlationID,
                                   std::optional<DeveloperExecutionMetadata> execution) {
    if (!enabled_() || !taskID) return;
    auto owned = [](std::optional<std::string_view> value) {
        return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    };
    const DeveloperTaskEvent event = DeveloperTaskEvent(std::string(*taskID), nowMillis(), stage, std::string(title),
                                                        owned(detail), owned(errorCode), owned(correlationID),
                                                        std::move(execution))
                                         .metadataOnly();
    std::lock_guard guard(lock_);
    appendLocked(event);
}

bool DeveloperTaskTimeline::bindThread(std::optional<std::string_view> taskID, std::string_view threadID) {
    if (!enabled_() || !taskID) return false;
    auto thread = DeveloperDiagnosticMetadata::token(threadID, kMaximumIdentifierBytes);
    if (!thread) return false;
    std::lock_guard guard(lock_);
    for (auto& task : tasks_) {
        if (task.id == *taskID) {
            task.threadID = std::move(thread);
            return true;
        }
    }
    return false;
}

bool DeveloperTaskTimeline::recordTiming(const DeveloperTaskEvent& event, DeveloperTaskSpanOperation operation,
                                         std::optional<UsageLane> modelLane, std::optional<double> finishedAfter) {
    if (!enabled_()) return false;
    std::lock_guard guard(lock_);
    const auto found = eventsByTask_.find(event.taskID);
    if (found == eventsByTask_.end() || found->second.empty() ||
        found->second.front().stage != DeveloperTaskStage::accepted) {
        return false;
    }
    auto& first = found->second.front();
    add(first.phaseLedger[operation], finishedAfter);
    if (modelLane) add(first.modelLanes[*modelLane], finishedAfter);
    appendLocked(event);
    return true;
}

void DeveloperTaskTimeline::append(const DeveloperTaskEvent& event) {
    if (!enabled_()) return;
    std::lock_guard guard(lock_);
    appendLocked(event);
}

void DeveloperTaskTimeline::appendLocked(const DeveloperTaskEvent& event) {
    const auto found = eventsByTask_.find(event.taskID);
    if (found == eventsByTask_.end()) return;
    Events& events = found->second;
    const auto before = static_cast<std::int64_t>(events.size());
    events.push_back(event);
    if (before == eventCapacity_) keepOnly(events, reservedIndices(events, eventCapacity_));
}

std::optional<std::string> DeveloperTaskTimeline::beginCaptureAttempt(std::uint64_t generation, bool isRetry) {
    if (!enabled_()) return std::nullopt;
    const Date now = clock_->now();
    std::string id = UUIDv7::generate(now);
    std::lock_guard guard(lock_);
    if (static_cast<std::int64_t>(captureAttempts_.size()) >= taskCapacity_) {
        captureAttempts_.erase(captureAttempts_.begin());
    }
    captureAttempts_.push_back(DeveloperCaptureAttempt{
        .id = id, .generation = generation, .startedAt = now.unixMillis(), .isRetry = isRetry});
    return id;
}

void DeveloperTaskTimeline::finishCaptureAttempt(std::optional<std::string_view> id, AcceptedAskRequestOutcome outcome,
                                                 std::optional<std::string_view> errorCode,
                                                 std::optional<int> httpStatus, std::optional<int> networkCode) {
    if (!enabled_() || !id || outcome == AcceptedAskRequestOutcome::pending) return;
    auto code = DeveloperDiagnosticMetadata::token(errorCode, kMaximumCaptureErrorCodeBytes);
    const std::int64_t now = nowMillis();
    std::lock_guard guard(lock_);
    const auto attempt = std::find_if(captureAttempts_.begin(), captureAttempts_.end(),
                                      [&](const DeveloperCaptureAttempt& a) { return a.id == *id; });
    if (attempt == captureAttempts_.end() || attempt->outcome != AcceptedAskRequestOutcome::pending) return;
    attempt->finishedAt = now;
    attempt->outcome = outcome;
    attempt->errorCode = std::move(code);
    attempt->httpStatus = httpStatus && *httpStatus >= 100 && *httpStatus <= 599 ? httpStatus : std::nullopt;
    attempt->networkCode = networkCode;
}

void DeveloperTaskTimeline::removeAll() {
    std::lock_guard guard(lock_);
    tasks_.clear();
    eventsByTask_.clear();
    captureAttempts_.clear();
}

std::optional<DeveloperTaskIdentity> DeveloperTaskTimeline::latestTask() const {
    if (!enabled_()) return std::nullopt;
    std::lock_guard guard(lock_);
    if (tasks_.empty()) return std::nullopt;
    return tasks_.back();
}

std::vector<DeveloperTaskEvent> DeveloperTaskTimeline::recentSnapshots(std::int64_t taskLimit,
                                                                       std::int64_t eventLimit) const {
    if (!enabled_()) return {};
    const std::int64_t perTask = std::min(std::max<std::int64_t>(eventLimit, 2), eventCapacity_);
    std::lock_guard guard(lock_);
    const auto taskCount = static_cast<std::size_t>(
        std::min({std::max<std::int64_t>(taskLimit, 0), taskCapacity_, static_cast<std::int64_t>(tasks_.size())}));
    Events out;
    for (std::size_t i = tasks_.size() - taskCount; i < tasks_.size(); ++i) {
        const auto found = eventsByTask_.find(tasks_[i].id);
        if (found == eventsByTask_.end()) continue;
        const Events& events = found->second;
        const bool failed = std::any_of(events.begin(), events.end(), [](const DeveloperTaskEvent& e) {
            return e.stage == DeveloperTaskStage::failed;
        });
        const Events chosen = failed ? events : selecting(events, reservedIndices(events, perTask));
        out.insert(out.end(), chosen.begin(), chosen.end());
    }
    return out;
}

std::vector<DeveloperTaskEvent> DeveloperTaskTimeline::snapshot(std::optional<std::string_view> taskID,
                                                                std::int64_t limit) const {
    if (!enabled_()) return {};
    std::lock_guard guard(lock_);
    std::string id;
    if (taskID) {
        id = std::string(*taskID);
    } else if (!tasks_.empty()) {
        id = tasks_.back().id;
    } else {
        return {};
    }
    const auto found = eventsByTask_.find(id);
    if (found == eventsByTask_.end()) return {};
    return selecting(found->second, reservedIndices(found->second, clamped(limit, 0, kMaximumEvents)));
}

std::vector<DeveloperCaptureAttempt> DeveloperTaskTimeline::captureSnapshot(std::int64_t limit) const {
    if (!enabled_()) return {};
    const auto count = static_cast<std::size_t>(clamped(limit, 0, taskCapacity_));
    std::lock_guard guard(lock_);
    const std::size_t keep = std::min(count, captureAttempts_.size());
    return std::vector<DeveloperCaptureAttempt>(captureAttempts_.end() - static_cast<std::ptrdiff_t>(keep),
                                                captureAttempts_.end());
}

std::vector<std::size_t> DeveloperTaskTimeline::causalIndices(const Events& events) {
    std::vector<std::size_t> out;
    for (const auto& candidate : kCandidates) {
        const auto index = find(events, candidate);
        if (index && std::find(out.begin(), out.end(), *index) == out.end()) out.push_back(*index);
    }
    return out;
}

std::vector<std::size_t> DeveloperTaskTimeline::reservedIndices(const Events& events, std::int64_t limit) {
    if (limit <= 0 || events.empty()) return {};
    const std::size_t count = events.size();
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    if (static_cast<std::size_t>(limit) >= count) return all;
    const auto terminal = lastTerminal(events);
    if (limit == 1) return {terminal ? *terminal : count - 1};

    const auto size = static_cast<std::size_t>(limit);
    std::vector<char> reserved(count, 0);
    std::size_t reservedCount = 0;
    auto reserve = [&](std::size_t index) {
        if (!reserved[index]) {
            reserved[index] = 1;
            ++reservedCount;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (events[i].stage == DeveloperTaskStage::accepted) {
            reserve(i);
            break;
        }
    }
    if (terminal) reserve(*terminal);
    for (const auto index : causalIndices(events)) {
        if (reservedCount >= size - 1) break;
        reserve(index);
    }
    for (std::size_t i = count; i-- > 0 && reservedCount < size;) reserve(i);
    std::vector<std::size_t> out;
    out.reserve(reservedCount);
    for (std::size_t i = 0; i < count; ++i) {
        if (reserved[i]) out.push_back(i);
    }
    return out;
}

Events DeveloperTaskTimeline::causalEvents(const Events& events, std::int64_t limit) {
    if (limit <= 0) return {};
    auto indices = causalIndices(events);
    if (indices.size() > static_cast<std::size_t>(limit)) indices.resize(static_cast<std::size_t>(limit));
    return selecting(events, indices);
}

} // namespace vesk::kit
