#pragma once

#include "AppKnowledge/Store/AppKnowledgeStore.h"
#include "AppKnowledge/Training/AppKnowledgeTrainingRecords.h"
#include "Base/Core/Error.h"
#include "Base/Identifiers/UUID.h"
#include "Base/Time/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::appknowledge {

enum class AppKnowledgeTrainingStoreErrorCase {
    unsafeMetadata,
    reviewBlocked,
    developerModeRequired,
    privacyApprovalRequired,
    invalidMetadata,
    draftNotFound,
    draftExpired,
    corruptDraft,
    checkpointLimitReached,
    checkpointPairInvalid,
    unsafePrimaryTarget,
    checkpointNotFound,
    reviewRevisionChanged,
    publishApprovalRequired,
    publishInProgress,
};

inline constexpr std::pair<AppKnowledgeTrainingStoreErrorCase, std::string_view>
    kAppKnowledgeTrainingStoreErrorCaseRaw[] = {
        {AppKnowledgeTrainingStoreErrorCase::unsafeMetadata, "unsafe_metadata"},
        {AppKnowledgeTrainingStoreErrorCase::reviewBlocked, "review_blocked"},
        {AppKnowledgeTrainingStoreErrorCase::developerModeRequired, "developer_mode_required"},
        {AppKnowledgeTrainingStoreErrorCase::privacyApprovalRequired, "privacy_approval_required"},
        {AppKnowledgeTrainingStoreErrorCase::invalidMetadata, "invalid_metadata"},
        {AppKnowledgeTrainingStoreErrorCase::draftNotFound, "draft_not_found"},
        {AppKnowledgeTrainingStoreErrorCase::draftExpired, "draft_expired"},
        {AppKnowledgeTrainingStoreErrorCase::corruptDraft, "corrupt_draft"},
        {AppKnowledgeTrainingStoreErrorCase::checkpointLimitReached, "checkpoint_limit_reached"},
        {AppKnowledgeTrainingStoreErrorCase::checkpointPairInvalid, "checkpoint_pair_invalid"},
        {AppKnowledgeTrainingStoreErrorCase::unsafePrimaryTarget, "unsafe_primary_target"},
        {AppKnowledgeTrainingStoreErrorCase::checkpointNotFound, "checkpoint_not_found"},
        {AppKnowledgeTrainingStoreErrorCase::reviewRevisionChanged, "review_revision_changed"},
        {AppKnowledgeTrainingStoreErrorCase::publishApprovalRequired, "publish_approval_required"},
        {AppKnowledgeTrainingStoreErrorCase::publishInProgress, "publish_in_progress"},
};

constexpr std::string_view toString(AppKnowledgeTrainingStoreErrorCase errorCase) {
    return rawCode(kAppKnowledgeTrainingStoreErrorCaseRaw, errorCase);
}

/// The error of every training store operation. `what()` is its fixed
/// description; `unsafeMetadata` carries the lint's reasons and
/// `reviewBlocked` the codes of the review's issues.
class AppKnowledgeTrainingStoreError : public CaseError<AppKnowledgeTrainingStoreErrorCase> {
public:
    explicit AppKnowledgeTrainingStoreError(Case errorCase);
    static AppKnowledgeTrainingStoreError unsafeMetadata(std::vector<std::string> reasons);
    static AppKnowledgeTrainingStoreError reviewBlocked(std::vector<AppKnowledgeTrainingReviewIssueCode> codes);

    const std::vector<std::string>& reasons() const noexcept { return reasons_; }
    const std::vector<AppKnowledgeTrainingReviewIssueCode>& codes() const noexcept { return codes_; }
    bool operator==(const AppKnowledgeTrainingStoreError& other) const {
        return errorCase() == other.errorCase() && reasons_ == other.reasons_ && codes_ == other.codes_;
    }

private:
    AppKnowledgeTrainingStoreError(Case errorCase, std::string description, std::vector<std::string> reasons,
                                   std::vector<AppKnowledgeTrainingReviewIssueCode> codes);
    std::vector<std::string> reasons_;
    std::vector<AppKnowledgeTrainingReviewIssueCode> codes_;
};

/// The Developer Mode walkthrough drafts: one JSON file per draft in its
/// folder ("app-knowledge/training-drafts"), named by the draft id in lower
/// case. It enforces the recording rules (pairs of before and after
/// checkpoints, limits, sanitised accessibility texts, the privacy gate),
/// keeps drafts within their retention, exports them, and reviews, approves
/// and publishes them into the app-knowledge store's atlas.
///
/// Nothing is cached: every operation reads the draft's file and every change
/// writes the whole draft back (atomically, owner-only, after validation).
/// Every operation but deleteDraft, deleteAllDrafts and purgeExpired needs
/// `developer` access. Errors: AppKnowledgeTrainingStoreError, or the file
/// system's error (SystemError, std::filesystem::filesystem_error,
/// kit::PrivateFilesError).
///
/// Thread rule: an actor. Operations run one at a time under the store's
/// lock; only `publish` lets others run while the app-knowledge store saves,
/// and a draft being published refuses changes, approval, deletion and a
/// second publication meanwhile.
class AppKnowledgeTrainingStore {
public:
    using StoreError = AppKnowledgeTrainingStoreError;
    /// The time source of every timestamp and expiry test; any thread.
    using Clock = std::function<Date()>;

    static constexpr std::size_t kMaximumCheckpointsPerDraft = 40;
    static constexpr std::int64_t kMaximumTaskNameCharacters = 80;
    static constexpr std::size_t kMaximumDraftBytes = 1'000'000;
    /// Thirty days and one second: the longest a stored draft may live.
    static constexpr double kMaximumLifetimeSeconds = 2'592'001;
    static constexpr std::string_view kFolderName = "training-drafts";

    AppKnowledgeTrainingStore(std::filesystem::path directory, AppKnowledgeTrainingAccess access, Clock clock);

    /// `developer` exactly when Developer Mode is on now.
    static AppKnowledgeTrainingAccess currentAccess();

    const std::filesystem::path& directory() const noexcept { return directory_; }
    AppKnowledgeTrainingAccess access() const noexcept { return access_; }

    AppKnowledgeTrainingDraft createDraft(const KnowledgeScope& scope, std::string_view taskName,
                                          const AppKnowledgeTrainingRetention& retention,
                                          const std::vector<std::string>& personalNames);
    /// Every readable draft, latest change first (purging expired and
    /// unreadable files on the way).
    std::vector<AppKnowledgeTrainingDraft> drafts();
    AppKnowledgeTrainingDraft draft(const UUID& id);
    AppKnowledgeTrainingCheckpoint addCheckpoint(const UUID& draftId, const std::optional<UUID>& pairId,
                                                 AppKnowledgeTrainingCheckpointStage stage,
                                                 const std::vector<AppKnowledgeTrainingAXTargetInput>& targets,
                                                 const AppKnowledgeTrainingAXTargetInput& primaryTarget,
                                                 std::optional<AppKnowledgeTrainingAction> action, bool privacyApproved,
                                                 const std::vector<std::string>& personalNames,
                                                 std::optional<AppKnowledgeTrainingVerificationMethod> verificationMethod,
                                                 bool visibleStateChanged);
    AppKnowledgeTrainingCheckpoint verifyCheckpoint(const UUID& draftId, const UUID& checkpointId,
                                                    AppKnowledgeTrainingVerificationMethod method,
                                                    bool visibleStateChanged);
    void deleteCheckpoint(const UUID& draftId, const UUID& checkpointId);
    /// The export document (sorted, pretty JSON) of one draft / all drafts.
    std::string exportDraft(const UUID& id);
    std::string exportAllDrafts();
    void deleteDraft(const UUID& id);
    /// Removes every draft file; returns how many were listed.
    std::size_t deleteAllDrafts();
    /// Removes expired and unreadable draft files; returns how many.
    std::size_t purgeExpired();

    /// The candidate section of the draft and every issue in its way.
    AppKnowledgeTrainingDraftReview review(const UUID& draftId, const std::vector<std::string>& personalNames);
    /// Approves `reviewedRevision` when it is the current one and its fresh
    /// review is clean.
    AppKnowledgeTrainingDraft approveForPublishing(const UUID& draftId, std::int64_t reviewedRevision,
                                                   const std::vector<std::string>& personalNames);
    /// Saves the approved draft's candidate as a verified observation into
    /// `store`, then deletes the draft or moves it to its next revision.
    AppKnowledgeTrainingPublishResult publish(const UUID& draftId, AppKnowledgeStore& store,
                                              const std::vector<std::string>& personalNames,
                                              bool deleteDraftAfterPublishing);

    /// The review of `draft` at `now` (reads and writes nothing).
    static AppKnowledgeTrainingDraftReview makeReview(const AppKnowledgeTrainingDraft& draft, Date now,
                                                      const std::vector<std::string>& personalNames);
    /// The document a draft file holds.
    static std::string encodeDraft(const AppKnowledgeTrainingDraft& draft);

private:
    // The caller holds mutex_.
    void requireDeveloperMode() const;
    void requireNotPublishing(const UUID& id) const;
    std::vector<std::filesystem::path> draftFileURLs() const;
    std::filesystem::path fileURL(const UUID& id) const;
    void persist(const AppKnowledgeTrainingDraft& draft) const;
    AppKnowledgeTrainingDraft loadDraft(const UUID& id) const;
    void deleteDraftFile(const UUID& id) const;
    AppKnowledgeTrainingDraft draftLocked(const UUID& id);
    std::vector<AppKnowledgeTrainingDraft> draftsLocked();
    std::size_t purgeExpiredLocked();
    void deleteDraftLocked(const UUID& id);
    std::string encodeExport(const std::vector<AppKnowledgeTrainingDraft>& drafts) const;
    void recordChange(AppKnowledgeTrainingDraft& draft, Date now) const;

    std::filesystem::path directory_;
    AppKnowledgeTrainingAccess access_;
    Clock clock_;
    std::mutex mutex_;
    std::set<UUID> publishingDraftIds_;
};

} // namespace vesk::appknowledge
