#pragma once

#include "Base/Time/Date.h"
#include "VeskKit/Policies/Conversation/RestoredConversationTurn.h"
#include "VeskKit/Policies/Presentation/ResponsePresentationSurface.h"
#include "VeskKit/Records/AcceptedAskRequestOutcome.h"
#include "VeskKit/Records/AgentMessage.h"
#include "VeskKit/Records/AuditLogEntry.h"
#include "VeskKit/Services/Diagnostics/DeveloperExecutionMetadata.h"
#include "VeskKit/Services/Diagnostics/DeveloperTaskEvent.h"
#include "VeskKit/Services/Diagnostics/DeveloperTraceEvent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

struct DeveloperConversationProjection;

/// Everything the developer support report shows, content-free by
/// construction: every field that could carry user or generated content or
/// a secret is sanitised when it is stored, at construction and at every
/// later assignment (through the setters), so raw text cannot be slipped in
/// afterwards. Prose is redacted (`DeveloperSupportReportRedaction`),
/// metadata keeps its allowed key=value pairs, identifiers are tokens.
class DeveloperSupportReportInput {
public:
    /// How much of a row's content may appear in the report.
    enum class ContentScope { acceptedRequest, publicPlan, publicEffect, metadataOnly };

    /// One conversation row.
    class ConversationEntry {
    public:
        enum class Role { user, assistant, system };

        /// Without a scope, user rows are `acceptedRequest` and others
        /// `metadataOnly` (their text is dropped, `contentOmitted` tells
        /// whether there was any). The error keeps only its metadata;
        /// visuals (their JSON) keep only their count.
        ConversationEntry(Role role, std::string_view text, std::optional<std::string_view> error = std::nullopt,
                          const std::vector<std::string>& visuals = {},
                          std::optional<ContentScope> contentScope = std::nullopt,
                          std::optional<std::string_view> requestID = std::nullopt,
                          std::optional<AcceptedAskRequestOutcome> outcome = std::nullopt);

        Role role;
        std::optional<AcceptedAskRequestOutcome> outcome;

        ContentScope contentScope() const noexcept { return contentScope_; }
        const std::optional<std::string>& requestID() const noexcept { return requestID_; }
        const std::string& text() const noexcept { return text_; }
        const std::optional<std::string>& error() const noexcept { return error_; }
        const std::vector<std::string>& visuals() const noexcept { return visuals_; }
        bool hasError() const noexcept { return hasError_; }
        bool contentOmitted() const noexcept { return contentOmitted_; }
        std::size_t omittedVisualCount() const noexcept { return omittedVisualCount_; }

        void setRequestID(std::optional<std::string_view> requestID);
        /// A metadata-only row stores nothing and marks its content omitted.
        void setText(std::string_view text);
        /// Any error sets `hasError` for good; only its metadata is kept.
        void setError(std::optional<std::string_view> error);
        /// Adds to the omitted count; the list stays empty.
        void setVisuals(const std::vector<std::string>& visuals);

        bool operator==(const ConversationEntry&) const = default;

    private:
        friend struct DeveloperConversationProjection;

        ContentScope contentScope_;
        std::optional<std::string> requestID_;
        std::string text_;
        std::optional<std::string> error_;
        std::vector<std::string> visuals_;
        bool hasError_ = false;
        bool contentOmitted_ = false;
        std::size_t omittedVisualCount_ = 0;
    };

    /// An outcome the user never saw as conversation text (a computer-use
    /// session, a background task, a tool result).
    class HiddenOutcome {
    public:
        /// A kind or status outside its fixed vocabulary becomes "outcome" or
        /// "unavailable". A metadata-only detail keeps its metadata (and
        /// `contentOmitted` tells that prose was dropped); other scopes keep
        /// it redacted.
        HiddenOutcome(std::string_view kind, std::string_view status, std::optional<std::string_view> detail,
                      ContentScope contentScope, std::optional<DeveloperExecutionMetadata> execution = std::nullopt);

        const std::string& kind() const noexcept { return kind_; }
        const std::string& status() const noexcept { return status_; }
        ContentScope contentScope() const noexcept { return contentScope_; }
        const std::optional<std::string>& detail() const noexcept { return detail_; }
        bool contentOmitted() const noexcept { return contentOmitted_; }
        const std::optional<DeveloperExecutionMetadata>& execution() const noexcept { return execution_; }

        void setKind(std::string_view kind);
        void setStatus(std::string_view status);
        void setDetail(std::optional<std::string_view> detail);

        bool operator==(const HiddenOutcome&) const = default;

    private:
        std::string kind_;
        std::string status_;
        ContentScope contentScope_;
        std::optional<std::string> detail_;
        bool contentOmitted_ = false;
        std::optional<DeveloperExecutionMetadata> execution_;
    };

    using Metadata = std::map<std::string, std::string>;

    DeveloperSupportReportInput(std::int64_t generatedAt, std::string appVersion, std::string buildNumber,
                                std::string operatingSystem, std::optional<std::string> threadID,
                                std::optional<ResponsePresentationSurface> presentationSurface,
                                std::vector<ConversationEntry> conversation, std::vector<HiddenOutcome> hiddenOutcomes,
                                const std::vector<DeveloperTraceEvent>& developerTraces,
                                const std::vector<DeveloperTaskEvent>& taskTimeline,
                                std::vector<DeveloperCaptureAttempt> captureAttempts,
                                const std::vector<AuditLogEntry>& auditEntries, const Metadata& additionalMetadata);

    std::int64_t generatedAt;
    std::string appVersion;
    std::string buildNumber;
    std::string operatingSystem;
    std::optional<std::string> threadID;
    std::optional<ResponsePresentationSurface> presentationSurface;
    std::vector<ConversationEntry> conversation;
    std::vector<HiddenOutcome> hiddenOutcomes;
    std::vector<DeveloperCaptureAttempt> captureAttempts;

    const std::vector<DeveloperTraceEvent>& developerTraces() const noexcept { return developerTraces_; }
    const std::vector<DeveloperTaskEvent>& taskTimeline() const noexcept { return taskTimeline_; }
    const std::vector<AuditLogEntry>& auditEntries() const noexcept { return auditEntries_; }
    const Metadata& additionalMetadata() const noexcept { return additionalMetadata_; }

    /// Each stores the sanitised form of what it is given.
    void setDeveloperTraces(const std::vector<DeveloperTraceEvent>& traces);
    void setTaskTimeline(const std::vector<DeveloperTaskEvent>& events);
    void setAuditEntries(const std::vector<AuditLogEntry>& entries);
    void setAdditionalMetadata(const Metadata& metadata);

    /// The 22 hidden-outcome kinds, 29 statuses and 8 metadata keys allowed.
    static bool isAllowedKind(std::string_view kind);
    static bool isAllowedStatus(std::string_view status);
    static bool isAllowedMetadataKey(std::string_view key);

    static DeveloperTaskEvent taskMetadata(const DeveloperTaskEvent& event);
    static AuditLogEntry auditMetadata(const AuditLogEntry& entry);
    static Metadata metadata(const Metadata& metadata);

    bool operator==(const DeveloperSupportReportInput&) const = default;

private:
    std::vector<DeveloperTraceEvent> developerTraces_;
    std::vector<DeveloperTaskEvent> taskTimeline_;
    std::vector<AuditLogEntry> auditEntries_;
    Metadata additionalMetadata_;
};

std::string_view toString(DeveloperSupportReportInput::ConversationEntry::Role role);
std::optional<DeveloperSupportReportInput::ConversationEntry::Role> conversationEntryRoleFromString(
    std::string_view raw);

/// A thread's stored messages as support-report rows, merged with the live
/// rows of the overlay.
struct DeveloperConversationProjection {
    DeveloperConversationProjection() = delete;

    using ConversationEntry = DeveloperSupportReportInput::ConversationEntry;
    /// `PersistedConversationHistory.turns(from:at:)` of the turn pipeline,
    /// injected by the composition root.
    using RestoreTurns =
        std::function<std::vector<RestoredConversationTurn>(const std::vector<AgentMessage>&, Date now)>;

    /// Per restored turn: the accepted user message (its stored content,
    /// redacted) when the turn names one that exists, then a metadata-only
    /// answer row when the turn has an answer, a stored answer or a settled
    /// outcome.
    static std::vector<ConversationEntry> entries(const std::vector<AgentMessage>& messages,
                                                  const RestoreTurns& restoreTurns, Date now);
    /// `base`, with each incoming row appended unless a row of the same
    /// request and role exists, which it may only complete (a missing
    /// terminal outcome, a missing error) while that row is unsettled.
    static std::vector<ConversationEntry> merging(std::vector<ConversationEntry> base,
                                                  const std::vector<ConversationEntry>& incoming);
};

} // namespace vesk::kit
