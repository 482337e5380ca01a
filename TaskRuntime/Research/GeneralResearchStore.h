#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Fields.h"
#include "Base/Time/Clock.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/ApprovedTaskRuntime/ApprovedTaskStore.h"
#include "TaskRuntime/Authority/GeneralTaskStepProposal.h"
#include "TaskRuntime/General/StoredGeneralTask.h"
#include "TaskRuntime/Research/GeneralResearchPartialNote.h"
#include "TaskRuntime/Research/GeneralResearchRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vesk::memory {
class Database;
}

namespace vesk::tasks {

/// The public research of general tasks in the task database: each research
/// step's brief, the page attempts it claims, the sources it stores and the
/// candidate claims read from them, and what is computed from them
/// (progress, the partial note, the checkpoint digest). The only writer of
/// the four research tables.
///
/// Every page, source and claim write is one transaction that begins by
/// proving the task, its grant and the asking step attempt still current
/// (the current-step guard), so work of a stopped, paused, superseded or
/// revoked run never lands. Nothing is cached between calls.
///
/// Its connection has secure deletion on: a purge overwrites the excerpts,
/// claims and note text it removes instead of leaving them in free pages.
/// Thread-safe; calls block until the connection runs them. Static members
/// taking a `Database&` run inside the caller's transaction.
class GeneralResearchStore {
public:
    /// The capability of a research step and of the rule allowing page reads.
    static constexpr std::string_view kResearchCapabilityID = "research.read";
    static constexpr std::uint32_t kResearchCapabilityVersion = 1;
    static constexpr std::size_t kMaximumURLBytes = 2000;
    static constexpr std::int64_t kMaximumClaimsPerTask = 128;
    /// The failure classes of an unavailable page.
    static constexpr std::array<std::string_view, 6> kFailureClasses = {
        "network", "blocked", "unsupported", "too_large", "empty", "rate_limited"};

    /// Brief bounds.
    static constexpr std::size_t kMaximumBriefEntries = 12;
    static constexpr std::uint32_t kMaximumPageAttempts = 12;
    static constexpr std::uint32_t kMaximumStoredCharacters = 36000;
    static constexpr std::size_t kMaximumQuestionBytes = 2000;
    static constexpr std::size_t kMaximumCellTextBytes = 100;
    /// Source bounds.
    static constexpr std::size_t kMaximumTitleBytes = 240;
    static constexpr std::size_t kMaximumExcerptCharacters = 9000;
    static constexpr std::size_t kMaximumSourceCells = 64;
    /// Claim bounds.
    static constexpr std::size_t kMaximumStatementBytes = 600;
    static constexpr std::size_t kMaximumValueBytes = 160;
    static constexpr std::size_t kMaximumClaimKeyBytes = 100;
    static constexpr std::size_t kMaximumQuoteBytes = 400;

    /// One page attempt row.
    struct StoredPage {
        UUID taskID;
        UUID stepID;
        UUID stepAttemptID;
        std::string requestedURL;
        GeneralResearchPagePhase phase = GeneralResearchPagePhase::reserved;
    };

    /// One page attempt in the checkpoint.
    struct CheckpointPart {
        std::string attemptID;
        std::string url;
        std::string phase;
        /// Only for an unavailable attempt.
        std::optional<std::string> failure;
        /// Digest of the stored source payload; only for an available attempt.
        std::optional<std::string> sourceSHA256;

        static constexpr auto fields();
    };

    /// The digested value of a checkpoint.
    struct CheckpointEnvelope {
        std::vector<CheckpointPart> pages;
        /// The digest of each candidate claim's canonical JSON, by claim id.
        std::vector<std::string> claims;

        static constexpr auto fields();
    };

    /// Opens (creating and migrating) the task database at the file URL
    /// `databaseURL`; its errors are thrown and no store is made. `clock`
    /// gives the time a purge records.
    explicit GeneralResearchStore(std::string_view databaseURL,
                                  std::shared_ptr<const Clock> clock = SystemClock::shared());

    const ApprovedTaskStore& base() const { return base_; }

    /// Registers the brief of a "research.read" step of a draft task, once.
    /// Errors: invalidBrief (before any database work), staleTask,
    /// duplicateBrief.
    void registerBrief(const GeneralResearchBrief& brief) const;

    /// Claims one page read of an allowed URL for the calling step attempt.
    /// Errors: invalidURL (before any database work), missingBrief,
    /// invalidBrief, staleTask, staleStep, unauthorizedOrigin,
    /// budgetExceeded, duplicatePage.
    GeneralResearchPageClaim beginPage(const UUID& taskID, const UUID& stepID, const UUID& stepAttemptID,
                                       std::uint64_t expecting, std::uint64_t generation, std::string_view url,
                                       Date now) const;

    /// Finishes a claimed page with its stored source.
    void recordSource(const GeneralResearchSource& source, const GeneralResearchPageClaim& claim,
                      std::uint64_t expecting, std::uint64_t generation, Date now) const;

    /// Finishes a claimed page as unavailable, with one of kFailureClasses.
    void recordUnavailable(std::string_view failureClass, const GeneralResearchPageClaim& claim,
                           std::uint64_t expecting, std::uint64_t generation, Date now) const;

    /// Records a candidate claim read from a stored source of the step.
    void recordCandidateClaim(const GeneralResearchClaim& claim, const UUID& stepAttemptID,
                              std::uint64_t expecting, std::uint64_t generation, Date now) const;

    /// The step's progress, in one read.
    GeneralResearchProgress progress(const UUID& taskID, const UUID& stepID) const;
    static GeneralResearchProgress progress(const UUID& taskID, const UUID& stepID, memory::Database& db);

    /// The partial note of the step's progress, in one read.
    GeneralResearchPartialNote partialNote(const UUID& taskID, const UUID& stepID) const;

    /// Erases the task's research data: moves the task to
    /// `researchDataErased` and deletes its briefs, page attempts, sources,
    /// claims and its research-note artifacts that were not delivered or
    /// published. From `draft`, `paused` or a terminal phase; nothing to do
    /// when already erased; `staleTask` otherwise.
    void purge(const UUID& taskID) const;

    /// The checkpoint digest of a research step whose attempts all ended, in
    /// one read.
    std::string checkpointSHA256(const UUID& taskID, const UUID& stepID) const;
    static std::string checkpointSHA256(const UUID& taskID, const UUID& stepID, memory::Database& db);

    /// Proves that a proposal for a public page read names exactly one page
    /// attempt that the running step attempt reserved, for an allowed URL
    /// under an origin the brief and `grant` authorise, with the URL's digest
    /// as payload. Writes nothing; throws GeneralResearchStoreError.
    static void validatePageEffect(const GeneralTaskStepProposal& proposal,
                                   const kit::GeneralTaskAuthorityManifest& grant, const UUID& runID,
                                   memory::Database& db);

    // The steps the operations above share, for the general task store's
    // transactions.

    /// The task row, checked against its payload; `staleTask` otherwise.
    static StoredGeneralTask task(const UUID& taskID, memory::Database& db);
    /// The page attempt row; `missingPage` when absent or unreadable.
    static StoredPage page(const UUID& attemptID, memory::Database& db);
    /// The validity rules of a brief; `invalidBrief` on any breach.
    static void validate(const GeneralResearchBrief& brief);
    /// The canonical origin of a URL, or nothing.
    static std::optional<std::string> origin(std::string_view url);
    /// Whether the brief's scope for `origin` is a public origin of `grant`
    /// that a "research.read" rule lets the step read towards the public web.
    static bool allowed(std::string_view origin, const GeneralResearchBrief& brief,
                        const std::optional<kit::GeneralTaskAuthorityManifest>& grant);
    /// The step's candidate claims, checked against its sources and brief,
    /// ascending by id text.
    static std::vector<GeneralResearchClaim> claims(const UUID& taskID, const UUID& stepID,
                                                    const std::vector<GeneralResearchSource>& sources,
                                                    const GeneralResearchBrief& brief, memory::Database& db);

private:
    ApprovedTaskStore base_;
    std::shared_ptr<const Clock> clock_;
};

constexpr auto GeneralResearchStore::CheckpointPart::fields() {
    using R = CheckpointPart;
    return json::fieldList(json::field("attemptID", &R::attemptID), json::field("url", &R::url),
                           json::field("phase", &R::phase), json::field("failure", &R::failure),
                           json::field("sourceSHA256", &R::sourceSHA256));
}

constexpr auto GeneralResearchStore::CheckpointEnvelope::fields() {
    using R = CheckpointEnvelope;
    return json::fieldList(json::field("pages", &R::pages), json::field("claims", &R::claims));
}

void to_json(nlohmann::json& j, const GeneralResearchStore::CheckpointPart& value);
void to_json(nlohmann::json& j, const GeneralResearchStore::CheckpointEnvelope& value);

} // namespace vesk::tasks
