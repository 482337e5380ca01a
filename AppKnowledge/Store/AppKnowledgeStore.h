#pragma once

#include "AppKnowledge/Feedback/AppKnowledgeFeedback.h"
#include "AppKnowledge/Playbook/AppKnowledgeFile.h"
#include "AppKnowledge/Scope/KnowledgeScope.h"
#include "Base/Core/Error.h"
#include "Base/Time/Clock.h"
#include "Platform/Bundle/Bundle.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::memory {
class DatabaseQueue;
}

namespace vesk::appknowledge {

/// Why a learned section was not saved.
enum class AppKnowledgeLearningErrorCase { unsafeAtlasContent, invalidMetadata };

inline constexpr std::pair<AppKnowledgeLearningErrorCase, std::string_view> kAppKnowledgeLearningErrorCaseRaw[] = {
    {AppKnowledgeLearningErrorCase::unsafeAtlasContent, "unsafe_atlas_content"},
    {AppKnowledgeLearningErrorCase::invalidMetadata, "invalid_metadata"},
};

constexpr std::string_view toString(AppKnowledgeLearningErrorCase errorCase) {
    return rawCode(kAppKnowledgeLearningErrorCaseRaw, errorCase);
}

/// `what()` is the description: "Verified app knowledge failed the privacy
/// boundary: <reasons joined with "; ">." or "App knowledge metadata is
/// invalid.". Equal when case and reasons are equal.
class AppKnowledgeLearningError : public CaseError<AppKnowledgeLearningErrorCase> {
public:
    static AppKnowledgeLearningError unsafeAtlasContent(std::vector<std::string> reasons);
    static AppKnowledgeLearningError invalidMetadata();

    const std::vector<std::string>& reasons() const noexcept { return reasons_; }
    bool operator==(const AppKnowledgeLearningError& other) const {
        return errorCase() == other.errorCase() && reasons_ == other.reasons_;
    }

private:
    AppKnowledgeLearningError(Case errorCase, std::vector<std::string> reasons);
    std::vector<std::string> reasons_;
};

/// The one owner of app and website knowledge on disk, under its folder
/// ("app-knowledge" in the data folder):
///
///     atlas/<scope folder>/app.md       curated packs and verified mechanics
///     playbooks/<scope folder>/app.md   the user's private ways of working
///     feedback/<identifier>.json        action evidence per application
///     index.db                          FTS5 index of every section
///
/// A scope folder is the application identifier lower-cased, or "site--"
/// and the host; feedback files are named by the lower-cased identifier, so
/// one application's files never split by letter case. Folders and feedback
/// files that an earlier version named with capitals are renamed (or merged
/// into the lower-case one) when the store loads.
///
/// The store keeps the two layers in memory by lower-cased identifier and
/// host, loads them (re-seeding the curated packs and rebuilding the index)
/// on the first read after construction or after a change, and answers
/// lookups and planner injections from them. Feedback is read from disk on
/// every use.
///
/// Thread rule: an actor. Every public operation runs to completion under the
/// store's one lock, file and index work included, so loads, queries and
/// saves of one application never interleave. It calls no other service.
class AppKnowledgeStore {
public:
    using LearningError = AppKnowledgeLearningError;

    /// The default token budget of planner injections (3,200 characters).
    static constexpr std::int64_t kPlannerBudgetTokens = 800;
    /// The resource bundle that ships the curated packs, and its folder.
    static constexpr std::string_view kBundleName = "Orvane_AppKnowledge";
    static constexpr std::string_view kCuratedPacksFolder = "CuratedPacks";

    /// What a learned-section save did.
    struct SaveResult {
        AppKnowledgeLayer layer = AppKnowledgeLayer::atlas;
        /// The lint's findings for a playbook save (saved anyway); empty for
        /// an atlas save.
        std::vector<std::string> lintReasons;
        /// False when the file already held that section with that content.
        bool didChange = false;
        bool operator==(const SaveResult&) const = default;
    };

    /// Seeds the curated packs of `bundles`' "Orvane_AppKnowledge" into
    /// `directory` before it returns (file work on the calling thread).
    /// Never fails. `clock` dates feedback records and learned files.
    explicit AppKnowledgeStore(std::filesystem::path directory,
                               std::shared_ptr<const platform::ResourceBundles> bundles = nullptr,
                               std::shared_ptr<const Clock> clock = nullptr);
    ~AppKnowledgeStore();
    AppKnowledgeStore(const AppKnowledgeStore&) = delete;
    AppKnowledgeStore& operator=(const AppKnowledgeStore&) = delete;

    const std::filesystem::path& directory() const noexcept { return directory_; }

    /// Marks the store not loaded: the next read reloads everything.
    void invalidate();
    /// Seeds from the store's bundle (or from `bundle`; none seeds nothing),
    /// then marks the store not loaded.
    void seedCuratedPacksIfNeeded();
    void seedCuratedPacksIfNeeded(const std::optional<platform::ResourceBundle>& bundle);

    // ---- reading (none of these throws) ----------------------------------

    /// The get_app_knowledge answer over the application's two files (see
    /// AppKnowledgeLookup::render), with its quarantined sections.
    std::string lookup(std::string_view bundleId, const std::optional<std::string>& section,
                       const std::optional<std::string>& query, bool fullDetail, std::int64_t maximumBytes);
    /// The atlas / playbook file stored under the identifier lower-cased.
    std::optional<AppKnowledgeFile> knowledge(std::optional<std::string_view> bundleId);
    std::optional<AppKnowledgeFile> playbook(std::optional<std::string_view> bundleId);
    /// The same for a scope (normalised first; nothing when it does not).
    std::optional<AppKnowledgeFile> knowledge(const KnowledgeScope& scope);
    std::optional<AppKnowledgeFile> playbook(const KnowledgeScope& scope);
    /// "App knowledge available for <name>: <tasks>." of the atlas file, or
    /// nothing when it has no task sections.
    std::optional<std::string> availabilityLine(std::optional<std::string_view> bundleId);
    std::optional<std::string> availabilityLine(const KnowledgeScope& scope);
    /// The planner block of an application: opening line, availability
    /// line, two atlas recipes, one playbook routine, recent evidence and the
    /// overview, within `budgetTokens` × 4 characters (clamped to 0...10000
    /// tokens). Nothing when nothing is known or the opening line does not fit.
    std::optional<std::string> plannerInjection(std::optional<std::string_view> bundleId, std::string_view task,
                                                bool includeOverview, std::int64_t budgetTokens);
    /// The same for a website (with the browser's curated controls), or the
    /// application block for an application scope.
    std::optional<std::string> plannerInjection(const KnowledgeScope& scope, std::string_view task,
                                                bool includeOverview, std::int64_t budgetTokens,
                                                std::optional<std::string_view> browserBundleId);
    /// The availability line and the overview, unbudgeted.
    std::optional<std::string> dwimInjection(std::optional<std::string_view> bundleId);
    /// The best atlas and playbook sections for `query`, in memory (not the
    /// index), within 8,000 characters; nothing when no section fits.
    std::optional<std::string> searchInjection(std::string_view bundleId, std::string_view query);

    // ---- writing ----------------------------------------------------------

    /// Records one action's outcome against the best-matching section (or
    /// "__general__") in the application's feedback file. A missing or blank
    /// identifier does nothing. Throws the file system's error when the file
    /// cannot be written (earlier evidence then stays).
    void recordActionEvidence(std::optional<std::string_view> bundleId, std::string_view task,
                              const AppKnowledgeActionEvidence& evidence);
    /// Saves a learned section: a user preference into the playbook (lint
    /// findings reported, saved anyway), a verified observation into the
    /// atlas (refused with unsafeAtlasContent when the lint finds anything).
    /// Throws AppKnowledgeLearningError, or the file system's error.
    SaveResult saveLearnedSection(const KnowledgeScope& scope, std::string_view sectionName,
                                  std::string_view content, const std::vector<std::string>& personalNames,
                                  AppKnowledgeLearningEvidence evidence);
    SaveResult saveLearnedSection(std::string_view bundleId, std::string_view appName, std::string_view sectionName,
                                  std::string_view content, const std::vector<std::string>& personalNames,
                                  AppKnowledgeLearningEvidence evidence);

    // ---- type-level -------------------------------------------------------

    static std::vector<std::string> tokens(std::string_view text);
    static std::vector<AppKnowledgeSection> bestSections(const std::vector<AppKnowledgeSection>& sections,
                                                         std::string_view task, std::int64_t limit);
    /// The lookup over the shipped pack of the identifier alone (no personal
    /// file is read, nothing is quarantined).
    static std::string bundledLookup(std::string_view bundleId, const std::optional<std::string>& section,
                                     const std::optional<std::string>& query, bool fullDetail,
                                     std::int64_t maximumBytes);
    /// Writes each curated pack of `bundle` into `folder`/"atlas" where no
    /// file is, or over an older curated copy. Never fails.
    static void seedCuratedPacks(const std::filesystem::path& folder,
                                 const std::optional<platform::ResourceBundle>& bundle);

private:
    struct AtlasEntry {
        AppKnowledgeFile file;
        AppKnowledgeLayer layer = AppKnowledgeLayer::atlas;
    };

    // Loading and the index (the caller holds mutex_).
    void loadIfNeeded();
    void rebuildIndex();
    std::optional<std::vector<AppKnowledgeSection>> indexedSections(std::optional<std::string_view> key,
                                                                    AppKnowledgeLayer layer, std::string_view task,
                                                                    std::int64_t limit);
    std::optional<platform::ResourceBundle> curatedBundle() const;

    // Reading (the caller holds mutex_).
    std::optional<AppKnowledgeFile> knowledgeLocked(std::optional<std::string_view> bundleId);
    std::optional<AppKnowledgeFile> playbookLocked(std::optional<std::string_view> bundleId);
    std::optional<AppKnowledgeFile> knowledgeLocked(const KnowledgeScope& scope);
    std::optional<AppKnowledgeFile> playbookLocked(const KnowledgeScope& scope);
    std::optional<std::string> applicationInjection(std::optional<std::string_view> bundleId, std::string_view task,
                                                    bool includeOverview, std::int64_t budgetTokens);
    std::optional<std::string> curatedBrowserSection(std::optional<std::string_view> bundleId, std::string_view task);
    std::optional<AppKnowledgeFeedbackFile> loadFeedback(std::optional<std::string_view> bundleId);
    std::filesystem::path feedbackURL(std::string_view bundleId) const;
    std::optional<std::string> feedbackInjection(const std::optional<AppKnowledgeFeedbackFile>& feedback,
                                                 std::string_view task, std::int64_t remaining);
    std::set<std::string> quarantined(std::optional<std::string_view> bundleId);

    std::filesystem::path directory_;
    std::shared_ptr<const platform::ResourceBundles> bundles_;
    std::shared_ptr<const Clock> clock_;

    std::mutex mutex_;
    std::map<std::string, AtlasEntry> filesByBundleId_;
    std::map<std::string, AppKnowledgeFile> playbooksByBundleId_;
    std::map<std::string, AtlasEntry> filesBySiteHost_;
    std::map<std::string, AppKnowledgeFile> playbooksBySiteHost_;
    std::shared_ptr<memory::DatabaseQueue> indexQueue_;
    bool loaded_ = false;
};

} // namespace vesk::appknowledge
