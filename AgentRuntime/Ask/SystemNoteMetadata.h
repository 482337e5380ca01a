#pragma once

#include "VeskKit/Records/AcceptedAskRequestOutcome.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::agent {

// The metadata of the assistant notes the orchestrator writes into a thread
// when work it handed to another owner (a computer-use session, a screen
// guide, a background job, a document task) ends, and the readers that take
// an identifier back out of stored text.

/// Outcome note kinds.
inline constexpr std::string_view kComputerUseOutcomeKind = "computer_use_outcome";
inline constexpr std::string_view kScreenGuidanceOutcomeKind = "screen_guidance_outcome";
inline constexpr std::string_view kBackgroundTaskOutcomeKind = "background_task_outcome";
inline constexpr std::string_view kDocumentTaskOutcomeKind = "document_task_outcome";

/// One compact JSON object with sorted keys: `kind`; `session_id` (first 100
/// characters); `status` (first 40 characters); `local_only` true; `task_id`
/// (whole) for background and document task outcomes; `request_id` and
/// `request_outcome` when given; `failure_code` only when it is one of the
/// computer-use failure codes; and the empty, incomplete cloud provenance
/// under "_vesk_cloud_provenance". Nothing when it cannot be written.
std::optional<std::string> systemNoteMetadata(std::string_view kind, std::string_view sessionId,
                                              std::string_view status, const std::optional<std::string>& requestID,
                                              std::optional<kit::AcceptedAskRequestOutcome> requestOutcome,
                                              const std::optional<std::string>& failureCode);

/// The `session_id` of an outcome note's metadata (one of the four kinds), or
/// nothing for anything else.
std::optional<std::string> systemNoteSessionID(const std::optional<std::string>& metadata);

/// The id after the first "session_id:" in a tool's output, up to a ",", ")"
/// or white space, trimmed and cut to 100 characters; nothing when there is
/// no marker or the id is empty.
std::optional<std::string> computerUseSessionID(std::string_view text);

} // namespace vesk::agent
