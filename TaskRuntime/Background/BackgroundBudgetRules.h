#pragma once

// The arithmetic of a background job's run budget: renewing it for a
// continuation, activating its deadline when the job is scheduled, charging
// model dispatches from run checkpoints, granting a run its web and
// app-knowledge reads, and the job's public research allowance. Each rule
// works on one job value; the background reasoning service saves it under
// the job's revision check.

#include "Base/Core/Error.h"
#include "Base/Time/Date.h"
#include "TaskRuntime/Background/BackgroundReasoningJob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::tasks {

enum class BackgroundBudgetErrorCase {
    /// A checkpoint that would charge beyond the budget, or out of step.
    allocationCannotBeRefilled,
    /// A checkpoint reports a read reservation without its dispatch.
    readReservationWithoutDispatch,
    /// Receipts that would go beyond the public research allowance.
    publicResearchAllocationExhausted,
};

inline constexpr std::pair<BackgroundBudgetErrorCase, std::string_view> kBackgroundBudgetErrorCaseRaw[] = {
    {BackgroundBudgetErrorCase::allocationCannotBeRefilled, "allocationCannotBeRefilled"},
    {BackgroundBudgetErrorCase::readReservationWithoutDispatch, "readReservationWithoutDispatch"},
    {BackgroundBudgetErrorCase::publicResearchAllocationExhausted, "publicResearchAllocationExhausted"},
};

constexpr std::string_view toString(BackgroundBudgetErrorCase errorCase) {
    return rawCode(kBackgroundBudgetErrorCaseRaw, errorCase);
}

/// A refusal of the budget rules; `what()` is its English sentence.
class BackgroundBudgetError : public vesk::CaseError<BackgroundBudgetErrorCase> {
public:
    explicit BackgroundBudgetError(Case errorCase);
};

/// The limits of the rules.
struct BackgroundBudgetLimits {
    /// No budget charges more model dispatches, whatever its maximum says.
    static constexpr std::int64_t kMaximumModelHops = 9;
    /// The longest span a fresh deadline grants.
    static constexpr double kMaximumActiveSeconds = 300;
    static constexpr std::int64_t kKnowledgeLookups = 6;
    static constexpr std::int64_t kKnowledgeBytes = 16000;
    /// A continuation's web grants.
    static constexpr std::int64_t kContinuationSearches = 3;
    static constexpr std::int64_t kContinuationPages = 4;
    static constexpr std::int64_t kContinuationPageCharacters = 24000;
    /// The public research allowance's ceilings (and defaults).
    static constexpr std::int64_t kPublicResearchPages = 4;
    static constexpr std::int64_t kPublicResearchPageCharacters = 24000;
};

/// When a job is started for the first time (no attempts yet) and holds a
/// budget with neither counter, its counters start at 0 and false.
void startBudgetCounters(BackgroundReasoningJob& job);

/// Renews the budget for a continuation billed to `questionID` (the fresh
/// continuation question id the service stored first). A budget the job
/// holds is appended to `previousBudgetUsage` with the job's two counters
/// (the list created when absent, never otherwise changed). The new budget
/// keeps the previous `parentRunID` (the job's own id without one), ends 300
/// seconds after `now`, allows 9 dispatches, 3 searches, 4 pages, 24000 page
/// characters, 6 knowledge lookups and 16000 knowledge bytes, and activates
/// on execution for 300 seconds. The counters restart at 0 and false.
void renewContinuationBudget(BackgroundReasoningJob& job, std::string questionID, Date now);

/// When the job is scheduled to run: a budget whose `activatesOnExecution`
/// is true gets its deadline at `now` plus `activeSeconds` (absent as 0,
/// clamped to 0...300) and stops activating. Otherwise nothing changes.
void activateBudget(BackgroundReasoningJob& job, Date now);

/// What a run's checkpoint reports under the inherited budget.
struct BackgroundBudgetCheckpoint {
    /// The dispatch count after one more model dispatch; absent when the
    /// checkpoint reports no dispatch.
    std::optional<std::int64_t> modelDispatchCount;
    /// The run took the budget's read slice.
    bool readBudgetReserved = false;
};

/// Charges a checkpoint's dispatch, in this order of checks: the job holds a
/// budget and both counters; the stored count is at least 0 and below
/// min(maximumModelHops, 9); the reported count is the stored count plus
/// one; then `now` is before the deadline (else kit::AskWorkLimitError).
/// The first three refuse with `allocationCannotBeRefilled`. On success the
/// count takes the reported value and the read slice is reserved. A
/// checkpoint reporting a read reservation without a dispatch is refused
/// with `readReservationWithoutDispatch`; one reporting neither changes
/// nothing.
void recordBudgetCheckpoint(BackgroundReasoningJob& job, const BackgroundBudgetCheckpoint& checkpoint, Date now);

/// The per-turn web limits of web access.
struct BackgroundWebLimits {
    std::int64_t searches = 0;
    std::int64_t pages = 0;
    std::int64_t pageCharacters = 0;
};

/// The reads granted to one run.
struct BackgroundReadGrant {
    std::int64_t searches = 0;
    std::int64_t pages = 0;
    std::int64_t pageCharacters = 0;
    std::int64_t knowledgeLookups = 0;
    std::int64_t knowledgeBytes = 0;

    bool operator==(const BackgroundReadGrant&) const = default;
};

/// The reads of a run: without a budget, the per-turn web limits and 6
/// lookups and 16000 bytes of app knowledge; with a budget whose read slice
/// is untouched (count 0 and not reserved), the budget's values capped by the
/// per-turn limits and by 6 lookups and 16000 bytes, an absent or negative
/// limit granting none; any later run under the same budget, nothing.
BackgroundReadGrant grantRunReads(const BackgroundReasoningJob& job, const BackgroundWebLimits& perTurn);

/// What a job's public research may spend over all its receipts.
struct BackgroundPublicResearchAllowance {
    /// Page receipts: the budget's `pages` (4 when absent), at most 4.
    std::int64_t pages = 0;
    /// Reserved characters summed over every receipt: the budget's
    /// `pageCharacters` (24000 when absent), at most 24000.
    std::int64_t pageCharacters = 0;

    static BackgroundPublicResearchAllowance of(const std::optional<BackgroundRunBudget>& budget);

    /// The receipts stay within both limits. A request is dispatched only
    /// when the receipts with its own still fit.
    bool admits(const std::vector<BackgroundPublicResearchReceipt>& receipts) const;
};

/// Refuses, with `publicResearchAllocationExhausted`, receipts to be merged
/// into `job` that go beyond its allowance.
void checkPublicResearchMerge(const BackgroundReasoningJob& job,
                              const std::vector<BackgroundPublicResearchReceipt>& merged);

} // namespace vesk::tasks
