#include "AppKnowledge/Training/AppKnowledgeTrainingStore.h"

#include "AppKnowledge/Lint/AppKnowledgeLint.h"
#include "AppKnowledge/Support/FileReading.h"
#include "AppKnowledge/Training/AppKnowledgeTrainingSanitizer.h"
#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Services/Diagnostics/DeveloperMode.h"
#include "VeskKit/Services/Privacy/PrivateFiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace vesk::appknowledge {

namespace fs = std::filesystem;
using StoreError = AppKnowledgeTrainingStoreError;
using Stage = AppKnowledgeTrainingCheckpointStage;

namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;

std::string_view descriptionOf(AppKnowledgeTrainingStoreErrorCase errorCase) {
    using C = AppKnowledgeTrainingStoreErrorCase;
    switch (errorCase) {
    case C::unsafeMetadata: return "The walkthrough contains data that cannot be stored.";
    case C::reviewBlocked: return "The walkthrough is not ready to publish.";
    case C::developerModeRequired: return "App walkthrough training is available only in Developer Mode.";
    case C::privacyApprovalRequired: return "The current app or website did not pass the privacy gate.";
    case C::invalidMetadata: return "The walkthrough metadata is invalid.";
    case C::draftNotFound: return "The walkthrough draft was not found.";
    case C::draftExpired: return "The walkthrough draft expired and was deleted.";
    case C::corruptDraft: return "The walkthrough draft is invalid and cannot be used.";
    case C::checkpointLimitReached: return "The walkthrough has reached its checkpoint limit.";
    case C::checkpointPairInvalid: return "Before and after checkpoints must form one ordered pair.";
    case C::unsafePrimaryTarget: return "The selected Accessibility target did not pass sanitization.";
    case C::checkpointNotFound: return "The walkthrough checkpoint was not found.";
    case C::reviewRevisionChanged: return "The draft changed after it was reviewed. Review it again before publishing.";
    case C::publishApprovalRequired: return "Explicit approval of the current review is required before publishing.";
    case C::publishInProgress: return "This walkthrough is already being published.";
    }
    return {};
}

[[noreturn]] void fail(AppKnowledgeTrainingStoreErrorCase errorCase) { throw StoreError(errorCase); }

std::string lowerFileName(const UUID& id) { return text::lowercased(id.uuidString()) + ".json"; }

/// The checks every stored draft passes; `corruptDraft` otherwise.
const AppKnowledgeTrainingDraft& validated(const AppKnowledgeTrainingDraft& draft, const UUID& expectedId) {
    using C = AppKnowledgeTrainingStoreErrorCase;
    if (draft.schemaVersion != AppKnowledgeTrainingDraft::kCurrentSchemaVersion || draft.id != expectedId) fail(C::corruptDraft);
    try {
        if (draft.scope.normalized() != draft.scope) fail(C::corruptDraft);
    } catch (const KnowledgeScope::ValidationError&) {
        fail(C::corruptDraft);
    }
    if (!KnowledgeScope::isSingleLine(draft.taskName, AppKnowledgeTrainingStore::kMaximumTaskNameCharacters)) {
        fail(C::corruptDraft);
    }
    const double lifetime = draft.expiresAt.timeIntervalSince(draft.createdAt);
    if (lifetime <= 0 || lifetime > AppKnowledgeTrainingStore::kMaximumLifetimeSeconds) fail(C::corruptDraft);
    if (draft.checkpoints.size() > AppKnowledgeTrainingStore::kMaximumCheckpointsPerDraft) fail(C::corruptDraft);
    for (const AppKnowledgeTrainingCheckpoint& checkpoint : draft.checkpoints) {
        if (checkpoint.targets.size() > AppKnowledgeTrainingSanitizer::kMaximumTargetsPerCheckpoint) fail(C::corruptDraft);
        if (checkpoint.stage == Stage::after && checkpoint.action) fail(C::corruptDraft);
        std::vector<AppKnowledgeTrainingAXTargetInput> inputs;
        for (const AppKnowledgeTrainingAXTarget& target : checkpoint.targets) {
            inputs.push_back({target.role, target.label, target.isEnabled});
        }
        if (AppKnowledgeTrainingSanitizer::sanitize(inputs, {}).targets != checkpoint.targets) fail(C::corruptDraft);
        if (const auto& primary = checkpoint.primaryTarget) {
            if (!AppKnowledgeTrainingSanitizer::isSafeLabel(primary->label, {})) fail(C::corruptDraft);
            const std::string key = AppKnowledgeTrainingSanitizer::targetKey(primary->role, primary->label);
            const bool listed = std::any_of(checkpoint.targets.begin(), checkpoint.targets.end(), [&](const auto& t) {
                return AppKnowledgeTrainingSanitizer::targetKey(t.role, t.label) == key;
            });
            if (!listed) fail(C::corruptDraft);
        }
    }
    return draft;
}

std::string encodedPretty(const json::Value& value) { return json::write(value, json::WriteOptions::prettySorted()); }

} // namespace

AppKnowledgeTrainingStoreError::AppKnowledgeTrainingStoreError(Case errorCase)
    : AppKnowledgeTrainingStoreError(errorCase, std::string(descriptionOf(errorCase)), {}, {}) {}

AppKnowledgeTrainingStoreError::AppKnowledgeTrainingStoreError(Case errorCase, std::string description,
                                                               std::vector<std::string> reasons,
                                                               std::vector<AppKnowledgeTrainingReviewIssueCode> codes)
    : CaseError(errorCase, description), reasons_(std::move(reasons)), codes_(std::move(codes)) {}

AppKnowledgeTrainingStoreError AppKnowledgeTrainingStoreError::unsafeMetadata(std::vector<std::string> reasons) {
    std::string description =
        fmt::format("The walkthrough contains data that cannot be stored: {}.", fmt::join(reasons, "; "));
    return AppKnowledgeTrainingStoreError(Case::unsafeMetadata, std::move(description), std::move(reasons), {});
}

AppKnowledgeTrainingStoreError
AppKnowledgeTrainingStoreError::reviewBlocked(std::vector<AppKnowledgeTrainingReviewIssueCode> codes) {
    return AppKnowledgeTrainingStoreError(Case::reviewBlocked, std::string(descriptionOf(Case::reviewBlocked)), {},
                                          std::move(codes));
}

AppKnowledgeTrainingStore::AppKnowledgeTrainingStore(fs::path directory, AppKnowledgeTrainingAccess access, Clock clock)
    : directory_(std::move(directory)), access_(access), clock_(std::move(clock)) {}

AppKnowledgeTrainingAccess AppKnowledgeTrainingStore::currentAccess() {
    return kit::DeveloperMode::isEnabled() ? AppKnowledgeTrainingAccess::developer : AppKnowledgeTrainingAccess::disabled;
}

// ---- internal steps --------------------------------------------------------

void AppKnowledgeTrainingStore::requireDeveloperMode() const {
    if (access_ != AppKnowledgeTrainingAccess::developer) fail(StoreError::Case::developerModeRequired);
}

void AppKnowledgeTrainingStore::requireNotPublishing(const UUID& id) const {
    if (publishingDraftIds_.contains(id)) fail(StoreError::Case::publishInProgress);
}

std::vector<fs::path> AppKnowledgeTrainingStore::draftFileURLs() const {
    std::vector<fs::path> files;
    if (!fs::exists(directory_)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') || entry.is_directory()) continue;
        if (text::lowercased(entry.path().extension().string()) != ".json") continue;
        files.push_back(entry.path());
    }
    return files;
}

fs::path AppKnowledgeTrainingStore::fileURL(const UUID& id) const { return directory_ / lowerFileName(id); }

std::string AppKnowledgeTrainingStore::encodeDraft(const AppKnowledgeTrainingDraft& draft) {
    return encodedPretty(json::Value(draft));
}

void AppKnowledgeTrainingStore::persist(const AppKnowledgeTrainingDraft& draft) const {
    validated(draft, draft.id);
    kit::PrivateFiles::createDirectory(directory_);
    const std::string bytes = encodeDraft(draft);
    if (bytes.size() > kMaximumDraftBytes) fail(StoreError::Case::corruptDraft);
    kit::PrivateFiles::write(bytes, fileURL(draft.id));
}

AppKnowledgeTrainingDraft AppKnowledgeTrainingStore::loadDraft(const UUID& id) const {
    const fs::path file = fileURL(id);
    if (!fs::exists(file)) fail(StoreError::Case::draftNotFound);
    const std::optional<std::string> bytes = readFileUpTo(file, kMaximumDraftBytes);
    if (!bytes) fail(StoreError::Case::corruptDraft);
    AppKnowledgeTrainingDraft decoded;
    try {
        decoded = json::decode<AppKnowledgeTrainingDraft>(json::parse(*bytes));
    } catch (const json::JsonError&) {
        fail(StoreError::Case::corruptDraft);
    }
    return validated(decoded, id);
}

void AppKnowledgeTrainingStore::deleteDraftFile(const UUID& id) const { fs::remove(fileURL(id)); }

void AppKnowledgeTrainingStore::recordChange(AppKnowledgeTrainingDraft& draft, Date now) const {
    draft.revision += 1;
    draft.approvedRevision.reset();
    draft.updatedAt = now;
}

std::string AppKnowledgeTrainingStore::encodeExport(const std::vector<AppKnowledgeTrainingDraft>& drafts) const {
    AppKnowledgeTrainingExportEnvelope envelope;
    envelope.exportedAt = clock_();
    envelope.drafts = drafts;
    return encodedPretty(json::Value(envelope));
}

// ---- operations ------------------------------------------------------------

AppKnowledgeTrainingDraft AppKnowledgeTrainingStore::createDraft(const KnowledgeScope& scope, std::string_view taskName,
                                                                 const AppKnowledgeTrainingRetention& retention,
                                                                 const std::vector<std::string>& personalNames) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    purgeExpiredLocked();
    KnowledgeScope normalized;
    try {
        normalized = scope.normalized();
    } catch (const KnowledgeScope::ValidationError&) {
        fail(StoreError::Case::invalidMetadata);
    }
    const std::string name = text::trimmingWhitespaceAndNewlines(taskName);
    if (!KnowledgeScope::isSingleLine(name, kMaximumTaskNameCharacters)) fail(StoreError::Case::invalidMetadata);
    const auto verdict = AppKnowledgeLint::check(normalized.displayName() + "\n" + name, personalNames);
    if (!verdict.isAllowed()) throw StoreError::unsafeMetadata(verdict.reasons());

    const Date now = clock_();
    AppKnowledgeTrainingDraft draft;
    draft.id = UUID::random();
    draft.scope = normalized;
    draft.taskName = name;
    draft.createdAt = now;
    draft.updatedAt = now;
    draft.expiresAt = now.addingTimeInterval(static_cast<double>(retention.days()) * kSecondsPerDay);
    persist(draft);
    return draft;
}

std::vector<AppKnowledgeTrainingDraft> AppKnowledgeTrainingStore::drafts() {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    return draftsLocked();
}

std::vector<AppKnowledgeTrainingDraft> AppKnowledgeTrainingStore::draftsLocked() {
    purgeExpiredLocked();
    std::vector<AppKnowledgeTrainingDraft> kept;
    for (const fs::path& file : draftFileURLs()) {
        std::error_code ignored;
        const std::optional<UUID> id = UUID::fromString(file.stem().string());
        if (!id) {
            fs::remove(file, ignored);
            continue;
        }
        try {
            kept.push_back(loadDraft(*id));
        } catch (const std::exception&) {
            fs::remove(file, ignored);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    return kept;
}

AppKnowledgeTrainingDraft AppKnowledgeTrainingStore::draft(const UUID& id) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    return draftLocked(id);
}

AppKnowledgeTrainingDraft AppKnowledgeTrainingStore::draftLocked(const UUID& id) {
    AppKnowledgeTrainingDraft loaded = loadDraft(id);
    if (loaded.expiresAt <= clock_()) {
        try {
            deleteDraftLocked(id);
        } catch (const std::exception&) {
        }
        fail(StoreError::Case::draftExpired);
    }
    validated(loaded, id);
    return loaded;
}

AppKnowledgeTrainingCheckpoint AppKnowledgeTrainingStore::addCheckpoint(
    const UUID& draftId, const std::optional<UUID>& pairId, AppKnowledgeTrainingCheckpointStage stage,
    const std::vector<AppKnowledgeTrainingAXTargetInput>& targets, const AppKnowledgeTrainingAXTargetInput& primaryTarget,
    std::optional<AppKnowledgeTrainingAction> action, bool privacyApproved, const std::vector<std::string>& personalNames,
    std::optional<AppKnowledgeTrainingVerificationMethod> verificationMethod, bool visibleStateChanged) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    if (!privacyApproved) fail(StoreError::Case::privacyApprovalRequired);
    requireNotPublishing(draftId);
    AppKnowledgeTrainingDraft current = draftLocked(draftId);
    if (current.checkpoints.size() >= kMaximumCheckpointsPerDraft) fail(StoreError::Case::checkpointLimitReached);

    auto hasCheckpoint = [&](const UUID& pair, std::optional<Stage> inStage) {
        return std::any_of(current.checkpoints.begin(), current.checkpoints.end(), [&](const auto& c) {
            return c.pairId == pair && (!inStage || c.stage == *inStage);
        });
    };
    UUID pair;
    if (stage == Stage::after) {
        if (action || !pairId || !hasCheckpoint(*pairId, Stage::before) || hasCheckpoint(*pairId, Stage::after)) {
            fail(StoreError::Case::checkpointPairInvalid);
        }
        pair = *pairId;
    } else {
        if (!action) fail(StoreError::Case::checkpointPairInvalid);
        pair = pairId.value_or(UUID::random());
        if (hasCheckpoint(pair, std::nullopt)) fail(StoreError::Case::checkpointPairInvalid);
    }

    AppKnowledgeTrainingSanitizationResult sanitized = AppKnowledgeTrainingSanitizer::sanitize(targets, personalNames);
    const auto primary = AppKnowledgeTrainingSanitizer::sanitizeSingle(primaryTarget, personalNames);
    if (!primary) fail(StoreError::Case::unsafePrimaryTarget);
    const std::string primaryKey = AppKnowledgeTrainingSanitizer::targetKey(primary->role, primary->label);
    const bool listed = std::any_of(sanitized.targets.begin(), sanitized.targets.end(), [&](const auto& t) {
        return AppKnowledgeTrainingSanitizer::targetKey(t.role, t.label) == primaryKey;
    });
    if (!listed) {
        if (sanitized.targets.size() >= AppKnowledgeTrainingSanitizer::kMaximumTargetsPerCheckpoint) {
            fail(StoreError::Case::checkpointLimitReached);
        }
        sanitized.targets.push_back(*primary);
    }
    if (stage == Stage::before && !primary->isEnabled) fail(StoreError::Case::checkpointPairInvalid);

    const Date now = clock_();
    AppKnowledgeTrainingCheckpoint checkpoint;
    checkpoint.id = UUID::random();
    checkpoint.pairId = pair;
    checkpoint.stage = stage;
    checkpoint.capturedAt = now;
    checkpoint.targets = sanitized.targets;
    checkpoint.primaryTarget = primary;
    if (stage == Stage::before) checkpoint.action = action;
    if (verificationMethod) {
        checkpoint.verification =
            AppKnowledgeTrainingVerification{*verificationMethod, now, stage == Stage::after && visibleStateChanged};
    }
    checkpoint.sanitization = {static_cast<std::int64_t>(sanitized.targets.size()), sanitized.summary.droppedCounts};
    current.checkpoints.push_back(checkpoint);
    recordChange(current, now);
    persist(current);
    return checkpoint;
}

AppKnowledgeTrainingCheckpoint AppKnowledgeTrainingStore::verifyCheckpoint(const UUID& draftId, const UUID& checkpointId,
                                                                           AppKnowledgeTrainingVerificationMethod method,
                                                                           bool visibleStateChanged) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    requireNotPublishing(draftId);
    AppKnowledgeTrainingDraft current = draftLocked(draftId);
    auto found = std::find_if(current.checkpoints.begin(), current.checkpoints.end(),
                              [&](const auto& c) { return c.id == checkpointId; });
    if (found == current.checkpoints.end()) fail(StoreError::Case::checkpointNotFound);
    const Date now = clock_();
    found->verification = AppKnowledgeTrainingVerification{method, now, found->stage == Stage::after && visibleStateChanged};
    const AppKnowledgeTrainingCheckpoint updated = *found;
    recordChange(current, now);
    persist(current);
    return updated;
}

void AppKnowledgeTrainingStore::deleteCheckpoint(const UUID& draftId, const UUID& checkpointId) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    requireNotPublishing(draftId);
    AppKnowledgeTrainingDraft current = draftLocked(draftId);
    const std::size_t removed = std::erase_if(current.checkpoints, [&](const auto& c) { return c.id == checkpointId; });
    if (removed == 0) fail(StoreError::Case::checkpointNotFound);
    recordChange(current, clock_());
    persist(current);
}

std::string AppKnowledgeTrainingStore::exportDraft(const UUID& id) {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    return encodeExport({draftLocked(id)});
}

std::string AppKnowledgeTrainingStore::exportAllDrafts() {
    std::lock_guard lock(mutex_);
    requireDeveloperMode();
    return encodeExport(draftsLocked());
}

void AppKnowledgeTrainingStore::deleteDraft(const UUID& id) {
    std::lock_guard lock(mutex_);
    deleteDraftLocked(id);
}

void AppKnowledgeTrainingStore::deleteDraftLocked(const UUID& id) {
    requireNotPublishing(id);
    if (!fs::exists(fs::symlink_status(fileURL(id)))) fail(StoreError::Case::draftNotFound);
    deleteDraftFile(id);
}

std::size_t AppKnowledgeTrainingStore::deleteAllDrafts() {
    std::lock_guard lock(mutex_);
    if (!publishingDraftIds_.empty()) fail(StoreError::Case::publishInProgress);
    const std::vector<fs::path> files = draftFileURLs();
    for (const fs::path& file : files) fs::remove(file);
    return files.size();
}

std::size_t AppKnowledgeTrainingStore::purgeExpired() {
    std::lock_guard lock(mutex_);
    return purgeExpiredLocked();
}

std::size_t AppKnowledgeTrainingStore::purgeExpiredLocked() {
    const Date now = clock_();
    std::size_t removed = 0;
    for (const fs::path& file : draftFileURLs()) {
        bool remove = false;
        if (const std::optional<UUID> id = UUID::fromString(file.stem().string())) {
            try {
                remove = loadDraft(*id).expiresAt <= now;
            } catch (const std::exception&) {
                remove = true;
            }
        } else {
            remove = true;
        }
        if (!remove) continue;
        fs::remove(file);
        ++removed;
    }
    return removed;
}

} // namespace vesk::appknowledge
