// Review, approval and publishing of walkthrough drafts.

#include "AppKnowledge/Lint/AppKnowledgeLint.h"
#include "AppKnowledge/Training/AppKnowledgeTrainingStore.h"

#include <fmt/format.h>

#include <algorithm>

namespace vesk::appknowledge {

namespace {

using Code = AppKnowledgeTrainingReviewIssueCode;
using Stage = AppKnowledgeTrainingCheckpointStage;

std::string_view messageOf(Code code) {
    switch (code) {
    case Code::expired: return "The local draft has expired.";
    case Code::incompletePair: return "A checkpoint pair needs both before and after states.";
    case Code::missingInteraction: return "Select the action and AX target used in the before state.";
    case Code::missingOutcomeLandmark: return "Select a visible AX landmark in the after state.";
    case Code::unverifiedBefore: return "Verify the before state.";
    case Code::unverifiedAfter: return "Verify the after state.";
    case Code::unchangedAfter: return "Confirm that the visible state changed after the action.";
    case Code::noCompletePairs: return "Record at least one verified before/after pair.";
    case Code::unsafeCandidate: return {};
    }
    return {};
}

const AppKnowledgeTrainingCheckpoint* firstOfStage(const std::vector<const AppKnowledgeTrainingCheckpoint*>& pair,
                                                   Stage stage) {
    auto found = std::find_if(pair.begin(), pair.end(), [&](const auto* c) { return c->stage == stage; });
    return found == pair.end() ? nullptr : *found;
}

std::vector<Code> codesOf(const AppKnowledgeTrainingDraftReview& review) {
    std::vector<Code> codes;
    for (const auto& issue : review.issues) codes.push_back(issue.code);
    return codes;
}

} // namespace

AppKnowledgeTrainingDraftReview AppKnowledgeTrainingStore::makeReview(const AppKnowledgeTrainingDraft& draft, Date now,
                                                                      const std::vector<std::string>& personalNames) {
    std::vector<AppKnowledgeTrainingReviewIssue> issues;
    auto add = [&](Code code, std::optional<UUID> pair) { issues.push_back({code, pair, std::string(messageOf(code))}); };
    if (draft.expiresAt <= now) add(Code::expired, std::nullopt);

    std::vector<UUID> pairIds;
    for (const auto& checkpoint : draft.checkpoints) {
        if (std::find(pairIds.begin(), pairIds.end(), checkpoint.pairId) == pairIds.end()) pairIds.push_back(checkpoint.pairId);
    }
    std::vector<std::string> lines;
    bool anyComplete = false;
    for (const UUID& pairId : pairIds) {
        std::vector<const AppKnowledgeTrainingCheckpoint*> pair;
        for (const auto& checkpoint : draft.checkpoints) {
            if (checkpoint.pairId == pairId) pair.push_back(&checkpoint);
        }
        const auto* before = firstOfStage(pair, Stage::before);
        const auto* after = firstOfStage(pair, Stage::after);
        if (!before || !after) {
            add(Code::incompletePair, pairId);
            continue;
        }
        anyComplete = true;
        if (!before->action || !before->primaryTarget) {
            add(Code::missingInteraction, pairId);
            continue;
        }
        if (!after->primaryTarget) {
            add(Code::missingOutcomeLandmark, pairId);
            continue;
        }
        if (!before->verification) add(Code::unverifiedBefore, pairId);
        if (!after->verification) {
            add(Code::unverifiedAfter, pairId);
        } else if (!after->verification->visibleStateChanged) {
            add(Code::unchangedAfter, pairId);
        }
        lines.push_back(fmt::format("{}. {}", lines.size() / 2 + 1, instruction(*before->action, *before->primaryTarget)));
        lines.push_back("   Verify " + after->primaryTarget->role + " \"" + after->primaryTarget->label +
                        "\" is visible and enabled.");
    }
    if (!anyComplete) add(Code::noCompletePairs, std::nullopt);

    AppKnowledgeTrainingDraftReview review;
    review.candidateContent = fmt::format("{}", fmt::join(lines, "\n"));
    const auto verdict = AppKnowledgeLint::check(draft.taskName + "\n" + review.candidateContent, personalNames);
    if (!verdict.isAllowed()) {
        issues.push_back({Code::unsafeCandidate, std::nullopt, fmt::format("{}", fmt::join(verdict.reasons(), "; "))});
    }
    review.draftId = draft.id;
    review.revision = draft.revision;
    review.scope = draft.scope;
    review.taskName = draft.taskName;
    review.candidateSectionName = draft.taskName;
    review.checkpoints = draft.checkpoints;
    review.issues = std::move(issues);
    return review;
}

AppKnowledgeTrainingDraftReview AppKnowledgeTrainingStore::review(const UUID& draftId,
                                                                  const std::vector<std::string>& personalNames) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    const AppKnowledgeTrainingDraft current = draftLocked(draftId);
    return makeReview(current, clock_(), personalNames);
}

AppKnowledgeTrainingDraft AppKnowledgeTrainingStore::approveForPublishing(const UUID& draftId,
                                                                         std::int64_t reviewedRevision,
                                                                         const std::vector<std::string>& personalNames) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    requireNotPublishing(draftId);
    AppKnowledgeTrainingDraft current = draftLocked(draftId);
    if (current.revision != reviewedRevision) throw StoreError(StoreError::Case::reviewRevisionChanged);
    const AppKnowledgeTrainingDraftReview fresh = makeReview(current, clock_(), personalNames);
    if (!fresh.canApprove()) throw StoreError::reviewBlocked(codesOf(fresh));
    current.approvedRevision = reviewedRevision;
    current.updatedAt = clock_();
    persist(current);
    return current;
}

AppKnowledgeTrainingPublishResult AppKnowledgeTrainingStore::publish(const UUID& draftId, AppKnowledgeStore& store,
                                                                     const std::vector<std::string>& personalNames,
                                                                     bool deleteDraftAfterPublishing) {
    std::unique_lock lock(mutex_);
    requireDeveloperMode();
    if (!publishingDraftIds_.insert(draftId).second) throw StoreError(StoreError::Case::publishInProgress);
    // Every exit, failed or not, unmarks the draft (under the lock).
    struct Unmark {
        std::unique_lock<std::mutex>& lock;
        std::set<UUID>& publishing;
        UUID id;
        ~Unmark() {
            if (!lock.owns_lock()) lock.lock();
            publishing.erase(id);
        }
    } unmark{lock, publishingDraftIds_, draftId};

    AppKnowledgeTrainingDraft current = draftLocked(draftId);
    if (!current.isApprovedForPublishing()) throw StoreError(StoreError::Case::publishApprovalRequired);
    const AppKnowledgeTrainingDraftReview fresh = makeReview(current, clock_(), personalNames);
    if (!fresh.canApprove()) throw StoreError::reviewBlocked(codesOf(fresh));

    // Other operations of this store may run while the app-knowledge store
    // saves; the mark keeps them off this draft.
    lock.unlock();
    const AppKnowledgeStore::SaveResult saved =
        store.saveLearnedSection(current.scope, fresh.candidateSectionName, fresh.candidateContent, personalNames,
                                 AppKnowledgeLearningEvidence::verifiedObservation);
    lock.lock();

    if (deleteDraftAfterPublishing) {
        deleteDraftFile(draftId);
    } else {
        current.revision = *current.approvedRevision + 1;
        current.approvedRevision.reset();
        current.updatedAt = clock_();
        persist(current);
    }
    return {current.scope, saved.layer, saved.didChange, deleteDraftAfterPublishing};
}

} // namespace vesk::appknowledge
