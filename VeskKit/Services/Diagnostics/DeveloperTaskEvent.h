#pragma once

#include "VeskKit/Records/AcceptedAskRequestOutcome.h"
#include "VeskKit/Services/Diagnostics/DeveloperExecutionMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskSpanOperation.h"
#include "VeskKit/Services/Metering/UsageLane.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The stage a developer task entered or is in. Raw value = name.
enum class DeveloperTaskStage {
    accepted,
    preparing,
    retrieval,
    searching,
    tool,
    planning,
    action,
    speaking,
    completed, ///< terminal
    failed,    ///< terminal
    cancelled, ///< terminal
};

inline constexpr std::array kAllDeveloperTaskStages{
    DeveloperTaskStage::accepted, DeveloperTaskStage::preparing, DeveloperTaskStage::retrieval,
    DeveloperTaskStage::searching, DeveloperTaskStage::tool,     DeveloperTaskStage::planning,
    DeveloperTaskStage::action,   DeveloperTaskStage::speaking,  DeveloperTaskStage::completed,
    DeveloperTaskStage::failed,   DeveloperTaskStage::cancelled,
};

std::string_view toString(DeveloperTaskStage stage);
/// Exactly the raw value ("failed"); any other text, "Failed" included, gives nothing.
std::optional<DeveloperTaskStage> developerTaskStageFromString(std::string_view raw);
/// `completed`, `failed` and `cancelled` end a task.
bool isTerminal(DeveloperTaskStage stage) noexcept;

/// The stage that a span's timing events carry on the timeline.
DeveloperTaskStage timelineStage(DeveloperTaskSpanOperation operation) noexcept;

/// How a request reached the assistant.
enum class DeveloperTaskOrigin { voice, typed };

std::string_view toString(DeveloperTaskOrigin origin);
std::optional<DeveloperTaskOrigin> developerTaskOriginFromString(std::string_view raw);

/// One task as the timeline knows it.
struct DeveloperTaskIdentity {
    std::string id;
    /// A diagnostic token of at most 128 bytes, or nothing.
    std::optional<std::string> threadID;
    /// Unix milliseconds of acceptance.
    std::int64_t startedAt = 0;

    bool operator==(const DeveloperTaskIdentity&) const = default;
};

/// One event of a developer task. Plain value; never stored on disk.
///
/// The two totals are empty except on a task's stored accepted event, where
/// the timeline adds up its timed phases; equality covers them too.
struct DeveloperTaskEvent {
    /// A running total of timed phases for one operation or usage lane.
    struct PhaseTotal {
        std::int64_t started = 0;
        std::int64_t finished = 0;
        double milliseconds = 0;

        bool operator==(const PhaseTotal&) const = default;
    };

    std::string taskID;
    /// Unix milliseconds; for the accepted event, when the request was accepted.
    std::int64_t ts = 0;
    DeveloperTaskStage stage = DeveloperTaskStage::accepted;
    std::string title;
    /// Accepted event: the redacted request text; any other: key=value metadata.
    std::optional<std::string> detail;
    std::optional<std::string> errorCode;
    std::optional<std::string> correlationID;
    std::optional<DeveloperExecutionMetadata> execution;
    std::map<DeveloperTaskSpanOperation, PhaseTotal> phaseLedger;
    std::map<UsageLane, PhaseTotal> modelLanes;

    /// Takes the fields as given (nothing is cleaned) with empty totals.
    DeveloperTaskEvent(std::string taskID, std::int64_t ts, DeveloperTaskStage stage, std::string title,
                       std::optional<std::string> detail = std::nullopt,
                       std::optional<std::string> errorCode = std::nullopt,
                       std::optional<std::string> correlationID = std::nullopt,
                       std::optional<DeveloperExecutionMetadata> execution = std::nullopt);

    /// Longest accepted request text kept, in characters; a longer one keeps
    /// its first 3999 characters and "…".
    static constexpr std::size_t kMaximumRequestCharacters = 4000;

    /// The reduced copy the timeline stores: task, time, stage and execution
    /// unchanged; an accepted event's detail redacted and clipped, any other
    /// detail reduced to its allowed metadata pairs; a title outside the known
    /// vocabulary replaced by "<stage> event"; error code and correlation ID
    /// kept only as tokens of at most 128 bytes; both totals empty.
    DeveloperTaskEvent metadataOnly() const;

    /// `text` redacted for diagnostics and clipped to 4000 characters.
    static std::string clippedRequestText(std::string_view text);

    bool operator==(const DeveloperTaskEvent&) const = default;
};

/// One attempt to capture and transcribe the user's voice.
struct DeveloperCaptureAttempt {
    std::string id;
    std::uint64_t generation = 0;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> finishedAt = std::nullopt;
    AcceptedAskRequestOutcome outcome = AcceptedAskRequestOutcome::pending;
    /// A token of at most 96 bytes.
    std::optional<std::string> errorCode = std::nullopt;
    bool isRetry = false;
    /// Only within 100...599.
    std::optional<int> httpStatus = std::nullopt;
    std::optional<int> networkCode = std::nullopt;

    bool operator==(const DeveloperCaptureAttempt&) const = default;
};

} // namespace vesk::kit
