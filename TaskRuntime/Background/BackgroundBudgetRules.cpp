#include "TaskRuntime/Background/BackgroundBudgetRules.h"

#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include <algorithm>

namespace vesk::tasks {

namespace {

using Case = BackgroundBudgetErrorCase;
using Limits = BackgroundBudgetLimits;

std::string messageOf(Case errorCase) {
    switch (errorCase) {
    case Case::allocationCannotBeRefilled:
        return "The inherited reasoning allocation cannot be refilled.";
    case Case::readReservationWithoutDispatch:
        return "An inherited read reservation requires its model dispatch checkpoint.";
    case Case::publicResearchAllocationExhausted:
        return "The original public research allocation is exhausted.";
    }
    return std::string(toString(errorCase));
}

/// A budget limit capped by `ceiling`; absent or negative grants none.
std::int64_t granted(const std::optional<std::int64_t>& limit, std::int64_t ceiling) {
    if (!limit || *limit < 0) return 0;
    return std::min(*limit, ceiling);
}

} // namespace

BackgroundBudgetError::BackgroundBudgetError(Case errorCase) : CaseError(errorCase, messageOf(errorCase)) {}

void startBudgetCounters(BackgroundReasoningJob& job) {
    if (job.attempts != 0 || !job.parentRunBudget || job.parentModelDispatchCount || job.parentReadBudgetReserved) {
        return;
    }
    job.parentModelDispatchCount = 0;
    job.parentReadBudgetReserved = false;
}

void renewContinuationBudget(BackgroundReasoningJob& job, std::string questionID, Date now) {
    UUID parentRunID = job.id;
    if (job.parentRunBudget) {
        parentRunID = job.parentRunBudget->parentRunID;
        if (!job.previousBudgetUsage) job.previousBudgetUsage.emplace();
        job.previousBudgetUsage->push_back(
            {*job.parentRunBudget, job.parentModelDispatchCount, job.parentReadBudgetReserved});
    }
    auto budget = BackgroundRunBudget::make(parentRunID, std::move(questionID),
                                            now.addingTimeInterval(Limits::kMaximumActiveSeconds),
                                            Limits::kMaximumModelHops);
    budget.searches = Limits::kContinuationSearches;
    budget.pages = Limits::kContinuationPages;
    budget.pageCharacters = Limits::kContinuationPageCharacters;
    budget.knowledgeLookups = Limits::kKnowledgeLookups;
    budget.knowledgeBytes = Limits::kKnowledgeBytes;
    budget.activatesOnExecution = true;
    budget.activeSeconds = Limits::kMaximumActiveSeconds;
    job.parentRunBudget = std::move(budget);
    job.parentModelDispatchCount = 0;
    job.parentReadBudgetReserved = false;
}

void activateBudget(BackgroundReasoningJob& job, Date now) {
    auto& budget = job.parentRunBudget;
    if (!budget || budget->activatesOnExecution != true) return;
    const double seconds = std::clamp(budget->activeSeconds.value_or(0), 0.0, Limits::kMaximumActiveSeconds);
    budget->deadline = now.addingTimeInterval(seconds);
    budget->activatesOnExecution = false;
}

void recordBudgetCheckpoint(BackgroundReasoningJob& job, const BackgroundBudgetCheckpoint& checkpoint, Date now) {
    if (!checkpoint.modelDispatchCount) {
        if (checkpoint.readBudgetReserved) throw BackgroundBudgetError(Case::readReservationWithoutDispatch);
        return;
    }
    const auto& budget = job.parentRunBudget;
    if (!budget || !job.parentModelDispatchCount || !job.parentReadBudgetReserved) {
        throw BackgroundBudgetError(Case::allocationCannotBeRefilled);
    }
    const std::int64_t count = *job.parentModelDispatchCount;
    const std::int64_t limit = std::min(budget->maximumModelHops, Limits::kMaximumModelHops);
    if (count < 0 || count >= limit || *checkpoint.modelDispatchCount != count + 1) {
        throw BackgroundBudgetError(Case::allocationCannotBeRefilled);
    }
    if (!(now < budget->deadline)) throw kit::AskWorkLimitError();
    job.parentModelDispatchCount = *checkpoint.modelDispatchCount;
    job.parentReadBudgetReserved = true;
}

BackgroundReadGrant grantRunReads(const BackgroundReasoningJob& job, const BackgroundWebLimits& perTurn) {
    const auto& budget = job.parentRunBudget;
    if (!budget) {
        return {perTurn.searches, perTurn.pages, perTurn.pageCharacters, Limits::kKnowledgeLookups,
                Limits::kKnowledgeBytes};
    }
    const bool sliceUntouched = job.parentModelDispatchCount == 0 && job.parentReadBudgetReserved == false;
    if (!sliceUntouched) return {};
    return {granted(budget->searches, perTurn.searches), granted(budget->pages, perTurn.pages),
            granted(budget->pageCharacters, perTurn.pageCharacters),
            granted(budget->knowledgeLookups, Limits::kKnowledgeLookups),
            granted(budget->knowledgeBytes, Limits::kKnowledgeBytes)};
}

BackgroundPublicResearchAllowance BackgroundPublicResearchAllowance::of(
    const std::optional<BackgroundRunBudget>& budget) {
    const auto pages = budget && budget->pages ? *budget->pages : Limits::kPublicResearchPages;
    const auto characters =
        budget && budget->pageCharacters ? *budget->pageCharacters : Limits::kPublicResearchPageCharacters;
    return {std::min(pages, Limits::kPublicResearchPages),
            std::min(characters, Limits::kPublicResearchPageCharacters)};
}

bool BackgroundPublicResearchAllowance::admits(const std::vector<BackgroundPublicResearchReceipt>& receipts) const {
    std::int64_t pageReceipts = 0;
    std::int64_t characters = 0;
    for (const auto& receipt : receipts) {
        if (receipt.kind == BackgroundPublicResearchReceipt::Kind::page) ++pageReceipts;
        if (receipt.reservedCharacters &&
            __builtin_add_overflow(characters, *receipt.reservedCharacters, &characters)) {
            return false;
        }
    }
    return pageReceipts <= pages && characters <= pageCharacters;
}

void checkPublicResearchMerge(const BackgroundReasoningJob& job,
                              const std::vector<BackgroundPublicResearchReceipt>& merged) {
    if (!BackgroundPublicResearchAllowance::of(job.parentRunBudget).admits(merged)) {
        throw BackgroundBudgetError(Case::publicResearchAllocationExhausted);
    }
}

} // namespace vesk::tasks
