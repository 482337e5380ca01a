#include "VeskKit/Policies/SupportReport/DeveloperSupportReportInput.h"

#include "Base/Core/Error.h"
#include "VeskKit/Services/Diagnostics/DeveloperDiagnosticMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace vesk::kit {

namespace {

using Input = DeveloperSupportReportInput;
using Entry = Input::ConversationEntry;
using Scope = Input::ContentScope;

constexpr std::size_t kTokenBytes = 128;

constexpr std::pair<Entry::Role, std::string_view> kRoleRaw[] = {
    {Entry::Role::user, "user"},
    {Entry::Role::assistant, "assistant"},
    {Entry::Role::system, "system"},
};

constexpr std::array<std::string_view, 22> kKinds{
    "computer_use",          "computer_use_request",    "computer_use_session",    "computer_use_step",
    "computer_use_outcome",  "screen_guidance",         "screen_guidance_request", "screen_guidance_outcome",
    "background_task",       "background_task_request", "background_task_outcome", "background_research",
    "research_task_request", "research_task_result",    "writing_task_request",    "writing_task_result",
    "document_task_request", "document_task_result",    "system_inferred_request", "tool_result",
    "direct_action",         "session",
};

constexpr std::array<std::string_view, 29> kStatuses{
    "pending",   "requested", "recorded",  "started",         "running",      "working",   "preparing",
    "awaitingApproval", "awaiting_approval", "completed", "done", "succeeded", "failed", "cancelled",
    "stopped",   "sent",      "partial",   "blocked",         "denied",       "approved",  "unknown",
    "unavailable", "observing", "planning", "acting",         "verifying",    "waitingForUser", "correcting",
    "handedOffToAsk",
};

constexpr std::array<std::string_view, 8> kMetadataKeys{
    "phase", "input_origin", "status", "lane", "capture_attempt_count", "accepted_task_count", "error_code",
    "process_metadata_scope",
};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

std::string redacted(std::string_view text) { return DeveloperSupportReportRedaction::redactedDiagnosticText(text); }

std::optional<std::string> token(std::optional<std::string_view> value) {
    return DeveloperDiagnosticMetadata::token(value, kTokenBytes);
}

bool isSettled(const std::optional<AcceptedAskRequestOutcome>& outcome) {
    return outcome && *outcome != AcceptedAskRequestOutcome::pending;
}

} // namespace

std::string_view toString(Entry::Role role) { return rawCode(kRoleRaw, role); }
std::optional<Entry::Role> conversationEntryRoleFromString(std::string_view raw) { return findCase(kRoleRaw, raw); }

// ---- ConversationEntry -----------------------------------------------------

Entry::ConversationEntry(Role role, std::string_view text, std::optional<std::string_view> error,
                         const std::vector<std::string>& visuals,
                         std::optional<ContentScope> contentScope, std::optional<std::string_view> requestID,
                         std::optional<AcceptedAskRequestOutcome> outcome)
    : role(role),
      outcome(outcome),
      contentScope_(contentScope ? *contentScope
                                 : (role == Role::user ? Scope::acceptedRequest : Scope::metadataOnly)),
      requestID_(token(requestID)) {
    if (contentScope_ == Scope::metadataOnly) {
        contentOmitted_ = !text.empty();
    } else {
        text_ = redacted(text);
    }
    hasError_ = error.has_value();
    error_ = DeveloperDiagnosticMetadata::detail(error);
    omittedVisualCount_ = visuals.size();
}

void Entry::setRequestID(std::optional<std::string_view> requestID) { requestID_ = token(requestID); }

void Entry::setText(std::string_view text) {
    if (contentScope_ == Scope::metadataOnly) {
        text_.clear();
        contentOmitted_ = true;
    } else {
        text_ = redacted(text);
    }
}

void Entry::setError(std::optional<std::string_view> error) {
    if (error) hasError_ = true;
    error_ = DeveloperDiagnosticMetadata::detail(error);
}

void Entry::setVisuals(const std::vector<std::string>& visuals) {
    omittedVisualCount_ += visuals.size();
    visuals_.clear();
}

// ---- HiddenOutcome ---------------------------------------------------------

Input::HiddenOutcome::HiddenOutcome(std::string_view kind, std::string_view status,
                                    std::optional<std::string_view> detail, ContentScope contentScope,
                                    std::optional<DeveloperExecutionMetadata> execution)
    : contentScope_(contentScope), execution_(std::move(execution)) {
    setKind(kind);
    setStatus(status);
    setDetail(detail);
    contentOmitted_ = contentScope_ == Scope::metadataOnly && detail && !detail_;
}

void Input::HiddenOutcome::setKind(std::string_view kind) {
    kind_ = isAllowedKind(kind) ? std::string(kind) : std::string("outcome");
}

void Input::HiddenOutcome::setStatus(std::string_view status) {
    status_ = isAllowedStatus(status) ? std::string(status) : std::string("unavailable");
}

void Input::HiddenOutcome::setDetail(std::optional<std::string_view> detail) {
    if (contentScope_ == Scope::metadataOnly) {
        detail_ = DeveloperDiagnosticMetadata::detail(detail);
    } else {
        detail_ = detail ? std::optional<std::string>(redacted(*detail)) : std::nullopt;
    }
}

// ---- Input -----------------------------------------------------------------

Input::DeveloperSupportReportInput(std::int64_t generatedAt, std::string appVersion, std::string buildNumber,
                                   std::string operatingSystem, std::optional<std::string> threadID,
                                   std::optional<ResponsePresentationSurface> presentationSurface,
                                   std::vector<ConversationEntry> conversation,
                                   std::vector<HiddenOutcome> hiddenOutcomes,
                                   const std::vector<DeveloperTraceEvent>& developerTraces,
                                   const std::vector<DeveloperTaskEvent>& taskTimeline,
                                   std::vector<DeveloperCaptureAttempt> captureAttempts,
                                   const std::vector<AuditLogEntry>& auditEntries, const Metadata& additionalMetadata)
    : generatedAt(generatedAt),
      appVersion(std::move(appVersion)),
      buildNumber(std::move(buildNumber)),
      operatingSystem(std::move(operatingSystem)),
      threadID(std::move(threadID)),
      presentationSurface(presentationSurface),
      conversation(std::move(conversation)),
      hiddenOutcomes(std::move(hiddenOutcomes)),
      captureAttempts(std::move(captureAttempts)) {
    setDeveloperTraces(developerTraces);
    setTaskTimeline(taskTimeline);
    setAuditEntries(auditEntries);
    setAdditionalMetadata(additionalMetadata);
}

void Input::setDeveloperTraces(const std::vector<DeveloperTraceEvent>& traces) {
    developerTraces_.clear();
    for (const auto& trace : traces) developerTraces_.push_back(trace.metadataOnly());
}

void Input::setTaskTimeline(const std::vector<DeveloperTaskEvent>& events) {
    taskTimeline_.clear();
    for (const auto& event : events) taskTimeline_.push_back(taskMetadata(event));
}

void Input::setAuditEntries(const std::vector<AuditLogEntry>& entries) {
    auditEntries_.clear();
    for (const auto& entry : entries) auditEntries_.push_back(auditMetadata(entry));
}

void Input::setAdditionalMetadata(const Metadata& values) { additionalMetadata_ = metadata(values); }

bool Input::isAllowedKind(std::string_view kind) { return among(kKinds, kind); }
bool Input::isAllowedStatus(std::string_view status) { return among(kStatuses, status); }
bool Input::isAllowedMetadataKey(std::string_view key) { return among(kMetadataKeys, key); }

DeveloperTaskEvent Input::taskMetadata(const DeveloperTaskEvent& event) {
    DeveloperTaskEvent out = event;
    out.title = DeveloperDiagnosticMetadata::title(event.title, std::string(toString(event.stage)) + " event");
    if (event.stage == DeveloperTaskStage::accepted) {
        if (event.detail) out.detail = redacted(*event.detail);
    } else {
        out.detail = DeveloperDiagnosticMetadata::detail(event.detail);
    }
    out.errorCode = token(event.errorCode);
    out.correlationID = token(event.correlationID);
    return out;
}

AuditLogEntry Input::auditMetadata(const AuditLogEntry& entry) {
    std::vector<std::string> categories;
    for (const auto& category : entry.dataCategories) {
        if (auto kept = token(category)) categories.push_back(std::move(*kept));
    }
    return AuditLogEntry(entry.id, entry.ts, DeveloperDiagnosticMetadata::auditEventName(entry.event),
                         token(entry.model), std::move(categories), DeveloperDiagnosticMetadata::detail(entry.detail));
}

Input::Metadata Input::metadata(const Metadata& values) {
    Metadata out;
    for (const auto& [key, value] : values) {
        if (!isAllowedMetadataKey(key)) continue;
        if (auto kept = token(value)) out.emplace(key, std::move(*kept));
    }
    return out;
}

// ---- Projection ------------------------------------------------------------

std::vector<Entry> DeveloperConversationProjection::entries(const std::vector<AgentMessage>& messages,
                                                            const RestoreTurns& restoreTurns, Date now) {
    std::unordered_map<std::string, const AgentMessage*> userMessages;
    for (const auto& message : messages) {
        if (message.role == AgentRole::user) userMessages.emplace(message.id, &message);
    }
    std::vector<Entry> rows;
    for (const auto& turn : restoreTurns(messages, now)) {
        std::optional<std::string> marker;
        if (turn.failureCode) marker = "error_code=" + *turn.failureCode;
        const std::optional<std::string_view> markerView =
            marker ? std::optional<std::string_view>(*marker) : std::nullopt;
        const auto requestID =
            turn.requestID ? std::optional<std::string_view>(*turn.requestID) : std::nullopt;

        bool madeUserRow = false;
        if (turn.persistedUserMessageID) {
            const auto found = userMessages.find(*turn.persistedUserMessageID);
            if (found != userMessages.end()) {
                rows.emplace_back(Entry::Role::user, found->second->content, markerView, std::vector<std::string>{},
                                  DeveloperSupportReportInput::ContentScope::acceptedRequest, requestID, turn.outcome);
                madeUserRow = true;
            }
        }
        const bool answerRow = turn.persistedMessageID || !turn.answer.empty() ||
                               !turn.outcome || *turn.outcome != AcceptedAskRequestOutcome::pending;
        if (answerRow) {
            Entry row(madeUserRow ? Entry::Role::assistant : Entry::Role::system, "", markerView, {},
                      DeveloperSupportReportInput::ContentScope::metadataOnly, requestID, turn.outcome);
            row.contentOmitted_ = !turn.answer.empty();
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<Entry> DeveloperConversationProjection::merging(std::vector<Entry> base,
                                                            const std::vector<Entry>& incoming) {
    for (const auto& row : incoming) {
        if (!row.requestID() || base.empty()) {
            base.push_back(row);
            continue;
        }
        const auto twin = std::find_if(base.begin(), base.end(), [&](const Entry& candidate) {
            return candidate.requestID() == row.requestID() && candidate.role == row.role;
        });
        if (twin == base.end()) {
            base.push_back(row);
            continue;
        }
        if (isSettled(twin->outcome)) continue;
        if (row.outcome) twin->outcome = row.outcome;
        if (!twin->error_) {
            if (row.hasError_) twin->hasError_ = true;
            twin->error_ = DeveloperDiagnosticMetadata::detail(row.error_);
        }
    }
    return base;
}

} // namespace vesk::kit
