#include "VeskKit/Services/Diagnostics/DeveloperTaskEvent.h"

#include "Base/Core/Error.h"
#include "Base/Text/Characters.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"

#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<DeveloperTaskStage, std::string_view> kStageRaw[] = {
    {DeveloperTaskStage::accepted, "accepted"},   {DeveloperTaskStage::preparing, "preparing"},
    {DeveloperTaskStage::retrieval, "retrieval"}, {DeveloperTaskStage::searching, "searching"},
    {DeveloperTaskStage::tool, "tool"},           {DeveloperTaskStage::planning, "planning"},
    {DeveloperTaskStage::action, "action"},       {DeveloperTaskStage::speaking, "speaking"},
    {DeveloperTaskStage::completed, "completed"}, {DeveloperTaskStage::failed, "failed"},
    {DeveloperTaskStage::cancelled, "cancelled"},
};

constexpr std::pair<DeveloperTaskOrigin, std::string_view> kOriginRaw[] = {
    {DeveloperTaskOrigin::voice, "voice"},
    {DeveloperTaskOrigin::typed, "typed"},
};

constexpr std::size_t kMaximumIdentifierBytes = 128;

} // namespace

std::string_view toString(DeveloperTaskStage stage) { return rawCode(kStageRaw, stage); }
std::optional<DeveloperTaskStage> developerTaskStageFromString(std::string_view raw) {
    return findCase(kStageRaw, raw);
}

bool isTerminal(DeveloperTaskStage stage) noexcept {
    return stage == DeveloperTaskStage::completed || stage == DeveloperTaskStage::failed ||
           stage == DeveloperTaskStage::cancelled;
}

DeveloperTaskStage timelineStage(DeveloperTaskSpanOperation operation) noexcept {
    using Operation = DeveloperTaskSpanOperation;
    switch (operation) {
    case Operation::context: return DeveloperTaskStage::retrieval;
    case Operation::model: return DeveloperTaskStage::planning;
    case Operation::tool: return DeveloperTaskStage::tool;
    case Operation::observation:
    case Operation::action:
    case Operation::verification: return DeveloperTaskStage::action;
    case Operation::tts: return DeveloperTaskStage::speaking;
    default: return DeveloperTaskStage::preparing;
    }
}

std::string_view toString(DeveloperTaskOrigin origin) { return rawCode(kOriginRaw, origin); }
std::optional<DeveloperTaskOrigin> developerTaskOriginFromString(std::string_view raw) {
    return findCase(kOriginRaw, raw);
}

DeveloperTaskEvent::DeveloperTaskEvent(std::string taskID, std::int64_t ts, DeveloperTaskStage stage,
                                       std::string title, std::optional<std::string> detail,
                                       std::optional<std::string> errorCode,
                                       std::optional<std::string> correlationID,
                                       std::optional<DeveloperExecutionMetadata> execution)
    : taskID(std::move(taskID)),
      ts(ts),
      stage(stage),
      title(std::move(title)),
      detail(std::move(detail)),
      errorCode(std::move(errorCode)),
      correlationID(std::move(correlationID)),
      execution(std::move(execution)) {}

std::string DeveloperTaskEvent::clippedRequestText(std::string_view text) {
    std::string redacted = DeveloperSupportReportRedaction::redactedDiagnosticText(text);
    if (text::characterCount(redacted) <= kMaximumRequestCharacters) return redacted;
    return text::prefix(redacted, kMaximumRequestCharacters - 1) + "…";
}

DeveloperTaskEvent DeveloperTaskEvent::metadataOnly() const {
    std::optional<std::string> cleanDetail;
    if (stage == DeveloperTaskStage::accepted) {
        if (detail) cleanDetail = clippedRequestText(*detail);
    } else {
        cleanDetail = DeveloperDiagnosticMetadata::detail(detail);
    }
    const std::string fallback = std::string(toString(stage)) + " event";
    return DeveloperTaskEvent(taskID, ts, stage, DeveloperDiagnosticMetadata::title(title, fallback),
                              std::move(cleanDetail),
                              DeveloperDiagnosticMetadata::token(errorCode, kMaximumIdentifierBytes),
                              DeveloperDiagnosticMetadata::token(correlationID, kMaximumIdentifierBytes), execution);
}

} // namespace vesk::kit
