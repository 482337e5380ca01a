#pragma once

// The records of walkthrough training: drafts with their checkpoints, the
// accessibility targets as observed and as accepted, the sanitisation
// summary, verifications, reviews and their issues, publish results and the
// export envelope.
//
// JSON (drafts, reviews, exports): keys as named below, written sorted and
// pretty by the store; dates as whole-second internet date-times in UTC
// ("2025-03-01T09:30:00Z", a fraction dropped on writing, any other form
// refused on reading); ids as upper-case UUID text (read in either case);
// enumerations as their raw values (unknown ones refused); absent optionals
// left out and read as absent when missing or null; unknown keys ignored.
// Decoding yields a whole record or fails.

#include "AppKnowledge/Playbook/AppKnowledgeFile.h"
#include "AppKnowledge/Scope/KnowledgeScope.h"
#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::appknowledge {

/// Access mode of the training store; training needs `developer`.
enum class AppKnowledgeTrainingAccess { disabled, developer };
enum class AppKnowledgeTrainingCheckpointStage { before, after };
enum class AppKnowledgeTrainingAction { activate, focus, select, toggle, open, enterText };
enum class AppKnowledgeTrainingVerificationMethod { developerConfirmed, actionControllerObservation };
enum class AppKnowledgeTrainingDropReason { unsupportedRole, missingLabel, unsafeLabel, duplicate, overLimit };
enum class AppKnowledgeTrainingReviewIssueCode {
    expired,
    noCompletePairs,
    incompletePair,
    unverifiedBefore,
    unverifiedAfter,
    unchangedAfter,
    missingInteraction,
    missingOutcomeLandmark,
    unsafeCandidate,
};

inline constexpr std::array<AppKnowledgeTrainingAction, 6> kAllTrainingActions = {
    AppKnowledgeTrainingAction::activate, AppKnowledgeTrainingAction::focus,  AppKnowledgeTrainingAction::select,
    AppKnowledgeTrainingAction::toggle,   AppKnowledgeTrainingAction::open,   AppKnowledgeTrainingAction::enterText,
};
inline constexpr std::array<AppKnowledgeTrainingDropReason, 5> kAllTrainingDropReasons = {
    AppKnowledgeTrainingDropReason::unsupportedRole, AppKnowledgeTrainingDropReason::missingLabel,
    AppKnowledgeTrainingDropReason::unsafeLabel,     AppKnowledgeTrainingDropReason::duplicate,
    AppKnowledgeTrainingDropReason::overLimit,
};

// Raw values (the case names) both ways; `from...` gives nothing for any
// other text.
std::string_view toString(AppKnowledgeTrainingAccess value);
std::string_view toString(AppKnowledgeTrainingCheckpointStage value);
std::string_view toString(AppKnowledgeTrainingAction value);
std::string_view toString(AppKnowledgeTrainingVerificationMethod value);
std::string_view toString(AppKnowledgeTrainingDropReason value);
std::string_view toString(AppKnowledgeTrainingReviewIssueCode value);
std::optional<AppKnowledgeTrainingAccess> trainingAccess(std::string_view raw);
std::optional<AppKnowledgeTrainingCheckpointStage> trainingCheckpointStage(std::string_view raw);
std::optional<AppKnowledgeTrainingAction> trainingAction(std::string_view raw);
std::optional<AppKnowledgeTrainingVerificationMethod> trainingVerificationMethod(std::string_view raw);
std::optional<AppKnowledgeTrainingDropReason> trainingDropReason(std::string_view raw);
std::optional<AppKnowledgeTrainingReviewIssueCode> trainingReviewIssueCode(std::string_view raw);

/// A retention outside 1...30 days.
enum class AppKnowledgeTrainingRetentionErrorCase { daysOutOfRange };
inline constexpr std::pair<AppKnowledgeTrainingRetentionErrorCase, std::string_view>
    kAppKnowledgeTrainingRetentionErrorCaseRaw[] = {{AppKnowledgeTrainingRetentionErrorCase::daysOutOfRange,
                                                     "days_out_of_range"}};
constexpr std::string_view toString(AppKnowledgeTrainingRetentionErrorCase errorCase) {
    return rawCode(kAppKnowledgeTrainingRetentionErrorCaseRaw, errorCase);
}
class AppKnowledgeTrainingRetentionError : public CaseError<AppKnowledgeTrainingRetentionErrorCase> {
public:
    AppKnowledgeTrainingRetentionError() : CaseError(Case::daysOutOfRange, "daysOutOfRange") {}
};

/// How long a new draft lives: whole days, 1 to 30.
class AppKnowledgeTrainingRetention {
public:
    static constexpr std::int64_t kMaximumDays = 30;
    /// Seven days: what the walkthrough recorder uses.
    static AppKnowledgeTrainingRetention defaultPolicy() { return AppKnowledgeTrainingRetention(7); }

    /// Throws AppKnowledgeTrainingRetentionError outside 1...30.
    explicit AppKnowledgeTrainingRetention(std::int64_t days);
    std::int64_t days() const noexcept { return days_; }
    bool operator==(const AppKnowledgeTrainingRetention&) const = default;

private:
    std::int64_t days_;
};

/// An accessibility element as observed (never stored).
struct AppKnowledgeTrainingAXTargetInput {
    std::string role;
    std::optional<std::string> label;
    bool isEnabled = true;
    bool operator==(const AppKnowledgeTrainingAXTargetInput&) const = default;
};

/// An accessibility element as the sanitiser accepted it.
struct AppKnowledgeTrainingAXTarget {
    std::string role;
    std::string label;
    bool isEnabled = true;

    /// AXButton "Save".
    std::string rendered() const;
    bool operator==(const AppKnowledgeTrainingAXTarget&) const = default;
    static constexpr auto fields();
};
constexpr auto AppKnowledgeTrainingAXTarget::fields() {
    using R = AppKnowledgeTrainingAXTarget;
    return json::fieldList(json::field("role", &R::role), json::field("label", &R::label),
                           json::field("isEnabled", &R::isEnabled));
}

/// One imperative sentence: "Activate AXButton "Save"."; enterText reads
/// "Focus AXTextField "Name" and enter the intended value.".
std::string instruction(AppKnowledgeTrainingAction action, const AppKnowledgeTrainingAXTarget& target);

/// What the sanitiser accepted and dropped for one checkpoint. In JSON,
/// `droppedCounts` is an array alternating a reason and its count.
struct AppKnowledgeTrainingSanitizationSummary {
    std::int64_t acceptedCount = 0;
    /// Only reasons with at least one drop.
    std::map<AppKnowledgeTrainingDropReason, std::int64_t> droppedCounts;
    bool operator==(const AppKnowledgeTrainingSanitizationSummary&) const = default;
};

struct AppKnowledgeTrainingSanitizationResult {
    std::vector<AppKnowledgeTrainingAXTarget> targets;
    AppKnowledgeTrainingSanitizationSummary summary;
    bool operator==(const AppKnowledgeTrainingSanitizationResult&) const = default;
};

/// The date coder of the training documents (see the top of this file).
struct IsoDateCoder {
    json::Value toJson(const Date& date) const;
    Date fromJson(const json::Value& value) const;
};

/// How and when a checkpoint's state was confirmed.
struct AppKnowledgeTrainingVerification {
    AppKnowledgeTrainingVerificationMethod method = AppKnowledgeTrainingVerificationMethod::developerConfirmed;
    Date verifiedAt;
    /// For an after checkpoint: the visible state changed; false for before.
    bool visibleStateChanged = false;
    bool operator==(const AppKnowledgeTrainingVerification&) const = default;
    static constexpr auto fields();
};

/// One recorded state: the control acted on (before) or the landmark that
/// shows the outcome (after).
struct AppKnowledgeTrainingCheckpoint {
    UUID id;
    /// Joins a before checkpoint with its after checkpoint.
    UUID pairId;
    AppKnowledgeTrainingCheckpointStage stage = AppKnowledgeTrainingCheckpointStage::before;
    Date capturedAt;
    std::vector<AppKnowledgeTrainingAXTarget> targets;
    std::optional<AppKnowledgeTrainingAXTarget> primaryTarget;
    /// Only a before checkpoint has one.
    std::optional<AppKnowledgeTrainingAction> action;
    std::optional<AppKnowledgeTrainingVerification> verification;
    AppKnowledgeTrainingSanitizationSummary sanitization;
    bool operator==(const AppKnowledgeTrainingCheckpoint&) const = default;
    static constexpr auto fields();
};

/// One walkthrough being recorded.
struct AppKnowledgeTrainingDraft {
    static constexpr std::int64_t kCurrentSchemaVersion = 1;

    std::int64_t schemaVersion = kCurrentSchemaVersion;
    UUID id;
    KnowledgeScope scope;
    std::string taskName;
    Date createdAt;
    /// The time of the last stored change.
    Date updatedAt;
    /// From this time on the draft counts as expired.
    Date expiresAt;
    /// Rises with every change to the checkpoints.
    std::int64_t revision = 1;
    /// The revision the developer approved for publishing.
    std::optional<std::int64_t> approvedRevision;
    std::vector<AppKnowledgeTrainingCheckpoint> checkpoints;

    bool isApprovedForPublishing() const { return approvedRevision && *approvedRevision == revision; }
    bool operator==(const AppKnowledgeTrainingDraft&) const = default;
    static constexpr auto fields();
};

/// One finding of a review.
struct AppKnowledgeTrainingReviewIssue {
    using Code = AppKnowledgeTrainingReviewIssueCode;
    Code code = Code::expired;
    /// The pair concerned; none for findings about the whole draft.
    std::optional<UUID> pairId;
    std::string message;
    bool operator==(const AppKnowledgeTrainingReviewIssue&) const = default;
    static constexpr auto fields();
};

/// The review of one revision of a draft (computed, never stored).
struct AppKnowledgeTrainingDraftReview {
    UUID draftId;
    std::int64_t revision = 0;
    KnowledgeScope scope;
    std::string taskName;
    /// The name of the atlas section that publishing would write.
    std::string candidateSectionName;
    std::string candidateContent;
    std::vector<AppKnowledgeTrainingCheckpoint> checkpoints;
    std::vector<AppKnowledgeTrainingReviewIssue> issues;

    bool canApprove() const { return issues.empty(); }
    bool operator==(const AppKnowledgeTrainingDraftReview&) const = default;
    static constexpr auto fields();
};

/// The outcome of publishing a draft.
struct AppKnowledgeTrainingPublishResult {
    KnowledgeScope scope;
    AppKnowledgeLayer layer = AppKnowledgeLayer::atlas;
    bool didChange = false;
    bool draftDeleted = false;
    bool operator==(const AppKnowledgeTrainingPublishResult&) const = default;
};

/// The export document of one or more drafts.
struct AppKnowledgeTrainingExportEnvelope {
    static constexpr std::string_view kFormat = "orvane-app-knowledge-training";
    std::string format = std::string(kFormat);
    Date exportedAt;
    std::vector<AppKnowledgeTrainingDraft> drafts;
    bool operator==(const AppKnowledgeTrainingExportEnvelope&) const = default;
    static constexpr auto fields();
};

namespace detail {
inline constexpr json::EnumCoder<AppKnowledgeTrainingCheckpointStage> kStageCoder{
    "AppKnowledgeTrainingCheckpointStage", toString, trainingCheckpointStage};
inline constexpr json::EnumCoder<AppKnowledgeTrainingAction> kActionCoder{"AppKnowledgeTrainingAction", toString,
                                                                            trainingAction};
inline constexpr json::EnumCoder<AppKnowledgeTrainingVerificationMethod> kMethodCoder{
    "AppKnowledgeTrainingVerificationMethod", toString, trainingVerificationMethod};
inline constexpr json::EnumCoder<AppKnowledgeTrainingReviewIssueCode> kIssueCodeCoder{
    "AppKnowledgeTrainingReviewIssue.Code", toString, trainingReviewIssueCode};
} // namespace detail

constexpr auto AppKnowledgeTrainingVerification::fields() {
    using R = AppKnowledgeTrainingVerification;
    return json::fieldList(json::field("method", &R::method, detail::kMethodCoder),
                           json::field("verifiedAt", &R::verifiedAt, IsoDateCoder{}),
                           json::field("visibleStateChanged", &R::visibleStateChanged));
}

constexpr auto AppKnowledgeTrainingCheckpoint::fields() {
    using R = AppKnowledgeTrainingCheckpoint;
    return json::fieldList(json::field("id", &R::id), json::field("pairId", &R::pairId),
                           json::field("stage", &R::stage, detail::kStageCoder),
                           json::field("capturedAt", &R::capturedAt, IsoDateCoder{}),
                           json::field("targets", &R::targets), json::field("primaryTarget", &R::primaryTarget),
                           json::field("action", &R::action, detail::kActionCoder),
                           json::field("verification", &R::verification),
                           json::field("sanitization", &R::sanitization));
}

constexpr auto AppKnowledgeTrainingDraft::fields() {
    using R = AppKnowledgeTrainingDraft;
    return json::fieldList(json::field("schemaVersion", &R::schemaVersion), json::field("id", &R::id),
                           json::field("scope", &R::scope), json::field("taskName", &R::taskName),
                           json::field("createdAt", &R::createdAt, IsoDateCoder{}),
                           json::field("updatedAt", &R::updatedAt, IsoDateCoder{}),
                           json::field("expiresAt", &R::expiresAt, IsoDateCoder{}),
                           json::field("revision", &R::revision), json::field("approvedRevision", &R::approvedRevision),
                           json::field("checkpoints", &R::checkpoints));
}

constexpr auto AppKnowledgeTrainingReviewIssue::fields() {
    using R = AppKnowledgeTrainingReviewIssue;
    return json::fieldList(json::field("code", &R::code, detail::kIssueCodeCoder), json::field("pairId", &R::pairId),
                           json::field("message", &R::message));
}

constexpr auto AppKnowledgeTrainingDraftReview::fields() {
    using R = AppKnowledgeTrainingDraftReview;
    return json::fieldList(json::field("draftId", &R::draftId), json::field("revision", &R::revision),
                           json::field("scope", &R::scope), json::field("taskName", &R::taskName),
                           json::field("candidateSectionName", &R::candidateSectionName),
                           json::field("candidateContent", &R::candidateContent),
                           json::field("checkpoints", &R::checkpoints), json::field("issues", &R::issues));
}

constexpr auto AppKnowledgeTrainingExportEnvelope::fields() {
    using R = AppKnowledgeTrainingExportEnvelope;
    return json::fieldList(json::field("format", &R::format),
                           json::field("exportedAt", &R::exportedAt, IsoDateCoder{}),
                           json::field("drafts", &R::drafts));
}

void to_json(json::Value& j, const AppKnowledgeTrainingRetention& value);
void from_json(const json::Value& j, AppKnowledgeTrainingRetention& value);
void to_json(json::Value& j, const AppKnowledgeTrainingAXTarget& value);
void from_json(const json::Value& j, AppKnowledgeTrainingAXTarget& value);
void to_json(json::Value& j, const AppKnowledgeTrainingSanitizationSummary& value);
void from_json(const json::Value& j, AppKnowledgeTrainingSanitizationSummary& value);
void to_json(json::Value& j, const AppKnowledgeTrainingVerification& value);
void from_json(const json::Value& j, AppKnowledgeTrainingVerification& value);
void to_json(json::Value& j, const AppKnowledgeTrainingCheckpoint& value);
void from_json(const json::Value& j, AppKnowledgeTrainingCheckpoint& value);
void to_json(json::Value& j, const AppKnowledgeTrainingDraft& value);
void from_json(const json::Value& j, AppKnowledgeTrainingDraft& value);
void to_json(json::Value& j, const AppKnowledgeTrainingReviewIssue& value);
void from_json(const json::Value& j, AppKnowledgeTrainingReviewIssue& value);
void to_json(json::Value& j, const AppKnowledgeTrainingDraftReview& value);
void from_json(const json::Value& j, AppKnowledgeTrainingDraftReview& value);
void to_json(json::Value& j, const AppKnowledgeTrainingExportEnvelope& value);
void from_json(const json::Value& j, AppKnowledgeTrainingExportEnvelope& value);

} // namespace vesk::appknowledge
