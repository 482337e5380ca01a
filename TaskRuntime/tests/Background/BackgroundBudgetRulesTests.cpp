// A job's run budget at its limits: renewal, activation, charging model
// dispatches, read grants and the public research allowance.

#include "TaskRuntime/Background/BackgroundBudgetRules.h"

#include "Base/Json/Coding.h"
#include "TaskRuntime/tests/Background/BackgroundFixtures.h"
#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include <gtest/gtest.h>

namespace vesk::tasks {
namespace {

using namespace testing;
using ErrorCase = BackgroundBudgetErrorCase;

const Date kNow = Date::fromReferenceSeconds(700000000);

BackgroundReasoningJob budgeted(std::int64_t maximumModelHops, Date deadline = kNow.addingTimeInterval(300)) {
    auto job = newJob();
    job.parentRunBudget = BackgroundRunBudget::make(UUID::random(), "question", deadline, maximumModelHops);
    startBudgetCounters(job);
    return job;
}

ErrorCase refusal(BackgroundReasoningJob& job, const BackgroundBudgetCheckpoint& checkpoint, Date now = kNow) {
    try {
        recordBudgetCheckpoint(job, checkpoint, now);
    } catch (const BackgroundBudgetError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the checkpoint was charged";
    return ErrorCase::publicResearchAllocationExhausted;
}

/// Charges dispatches one by one; the number charged before the first refusal.
int chargeUntilRefused(BackgroundReasoningJob& job, int tries) {
    for (int n = 1; n <= tries; ++n) {
        try {
            recordBudgetCheckpoint(job, {n, true}, kNow);
        } catch (const BackgroundBudgetError& error) {
            EXPECT_EQ(error.errorCase(), ErrorCase::allocationCannotBeRefilled);
            EXPECT_STREQ(error.what(), "The inherited reasoning allocation cannot be refilled.");
            return n - 1;
        }
    }
    return tries;
}

TEST(BackgroundBudgetRulesTest, DispatchesStopAtTheSmallerOfTheMaximumAndNine) {
    for (const auto& [maximum, charged] : std::vector<std::pair<std::int64_t, int>>{{12, 9}, {9, 9}, {2, 2}, {0, 0}}) {
        auto job = budgeted(maximum);
        EXPECT_EQ(chargeUntilRefused(job, 15), charged) << "maximum " << maximum;
        EXPECT_EQ(job.parentModelDispatchCount, charged);
        EXPECT_EQ(job.parentReadBudgetReserved, charged > 0);
    }
}

TEST(BackgroundBudgetRulesTest, CheckpointsMustCountOnByOneBeforeTheDeadline) {
    auto job = budgeted(6);
    recordBudgetCheckpoint(job, {1, true}, kNow);
    EXPECT_EQ(refusal(job, {3, true}), ErrorCase::allocationCannotBeRefilled);
    EXPECT_EQ(refusal(job, {1, true}), ErrorCase::allocationCannotBeRefilled);
    EXPECT_EQ(refusal(job, {std::nullopt, true}), ErrorCase::readReservationWithoutDispatch);
    recordBudgetCheckpoint(job, {std::nullopt, false}, kNow);  // reports nothing
    EXPECT_EQ(job.parentModelDispatchCount, 1);

    const Date deadline = job.parentRunBudget->deadline;
    EXPECT_THROW(recordBudgetCheckpoint(job, {2, true}, deadline), kit::AskWorkLimitError);
    EXPECT_EQ(job.parentModelDispatchCount, 1) << "a refused checkpoint changes nothing";
    recordBudgetCheckpoint(job, {2, true}, deadline.addingTimeInterval(-0.001));
    EXPECT_EQ(job.parentModelDispatchCount, 2);

    auto noCounters = budgeted(6);
    noCounters.parentReadBudgetReserved.reset();
    EXPECT_EQ(refusal(noCounters, {1, true}), ErrorCase::allocationCannotBeRefilled);
    auto noBudget = newJob();
    EXPECT_EQ(refusal(noBudget, {1, true}), ErrorCase::allocationCannotBeRefilled);
    auto negative = budgeted(6);
    negative.parentModelDispatchCount = -1;
    EXPECT_EQ(refusal(negative, {0, true}), ErrorCase::allocationCannotBeRefilled);
}

TEST(BackgroundBudgetRulesTest, CountersStartOnlyOnAFirstAttemptWithABudget) {
    auto job = newJob();
    startBudgetCounters(job);
    EXPECT_FALSE(job.parentModelDispatchCount);
    job.parentRunBudget = fullBudget();
    job.attempts = 1;
    startBudgetCounters(job);
    EXPECT_FALSE(job.parentModelDispatchCount);
    job.attempts = 0;
    startBudgetCounters(job);
    EXPECT_EQ(job.parentModelDispatchCount, 0);
    EXPECT_EQ(job.parentReadBudgetReserved, false);
}

TEST(BackgroundBudgetRulesTest, ActivationSetsAFreshDeadlineOnce) {
    struct Row {
        std::optional<double> activeSeconds;
        double expected;
    };
    for (const auto& row : std::vector<Row>{{900, 300}, {120.5, 120.5}, {-5, 0}, {std::nullopt, 0}}) {
        auto job = newJob();
        job.parentRunBudget = fullBudget();
        job.parentRunBudget->activeSeconds = row.activeSeconds;
        activateBudget(job, kNow);
        EXPECT_EQ(job.parentRunBudget->deadline, kNow.addingTimeInterval(row.expected));
        EXPECT_EQ(job.parentRunBudget->activatesOnExecution, false);
        const auto activated = job;
        activateBudget(job, kNow.addingTimeInterval(60));
        EXPECT_EQ(job, activated) << "a second activation changes nothing";
    }
    for (const std::optional<bool> flag : {std::optional<bool>{}, std::optional<bool>{false}}) {
        auto job = newJob();
        job.parentRunBudget = fullBudget();
        job.parentRunBudget->activatesOnExecution = flag;
        const auto before = job;
        activateBudget(job, kNow);
        EXPECT_EQ(job, before);
    }
}

TEST(BackgroundBudgetRulesTest, RenewalKeepsTheOldBudgetAndGrantsAContinuation) {
    auto job = newJob();
    renewContinuationBudget(job, "continuation-1", kNow);
    auto expected = BackgroundRunBudget::make(kJobID, "continuation-1", kNow.addingTimeInterval(300), 9);
    expected.searches = 3;
    expected.pages = 4;
    expected.pageCharacters = 24000;
    expected.knowledgeLookups = 6;
    expected.knowledgeBytes = 16000;
    expected.activatesOnExecution = true;
    expected.activeSeconds = 300;
    EXPECT_EQ(job.parentRunBudget, expected);
    EXPECT_FALSE(job.previousBudgetUsage) << "nothing to keep";
    EXPECT_EQ(job.parentModelDispatchCount, 0);
    EXPECT_EQ(job.parentReadBudgetReserved, false);

    recordBudgetCheckpoint(job, {1, true}, kNow);
    auto spent = *job.parentRunBudget;
    renewContinuationBudget(job, "continuation-2", kNow.addingTimeInterval(1000));
    EXPECT_EQ(job.previousBudgetUsage, (std::vector<BackgroundBudgetUsage>{{spent, 1, true}}));
    EXPECT_EQ(job.parentRunBudget->parentRunID, kJobID);
    EXPECT_EQ(job.parentRunBudget->billingQuestionID, "continuation-2");
    EXPECT_EQ(job.parentRunBudget->deadline, kNow.addingTimeInterval(1300));
    EXPECT_EQ(job.parentModelDispatchCount, 0);
    EXPECT_EQ(job.parentReadBudgetReserved, false);

    auto fromParent = budgeted(6);
    const UUID parent = fromParent.parentRunBudget->parentRunID;
    renewContinuationBudget(fromParent, "c", kNow);
    EXPECT_EQ(fromParent.parentRunBudget->parentRunID, parent);
    EXPECT_EQ(fromParent.previousBudgetUsage->size(), 1u);
}

TEST(BackgroundBudgetRulesTest, ReadsComeFromAnUntouchedSliceOnly) {
    const BackgroundWebLimits perTurn{2, 5, 10000};
    auto job = newJob();
    EXPECT_EQ(grantRunReads(job, perTurn), (BackgroundReadGrant{2, 5, 10000, 6, 16000}));

    job.parentRunBudget = fullBudget();
    job.parentRunBudget->searches = 3;
    job.parentRunBudget->pages = -1;
    job.parentRunBudget->pageCharacters.reset();
    job.parentRunBudget->knowledgeLookups = 10;
    job.parentRunBudget->knowledgeBytes = 5000;
    EXPECT_EQ(grantRunReads(job, perTurn), BackgroundReadGrant{}) << "counters absent: not untouched";
    startBudgetCounters(job);
    EXPECT_EQ(grantRunReads(job, perTurn), (BackgroundReadGrant{2, 0, 0, 6, 5000}));
    recordBudgetCheckpoint(job, {1, true}, Date::fromReferenceSeconds(700000000));
    EXPECT_EQ(grantRunReads(job, perTurn), BackgroundReadGrant{});
}

TEST(BackgroundBudgetRulesTest, PublicResearchStaysWithinPagesAndCharacters) {
    auto page = [](std::int64_t reserved) {
        auto r = BackgroundPublicResearchReceipt::dispatched(UUID::random(), BackgroundPublicResearchReceipt::Kind::page,
                                                             std::nullopt, "https://a.example/",
                                                             Date::fromReferenceSeconds(1));
        r.reservedCharacters = reserved;
        return r;
    };
    const auto search = BackgroundPublicResearchReceipt::dispatched(
        UUID::random(), BackgroundPublicResearchReceipt::Kind::search, "q1", std::nullopt,
        Date::fromReferenceSeconds(1));

    const auto defaults = BackgroundPublicResearchAllowance::of(std::nullopt);
    EXPECT_EQ(defaults.pages, 4);
    EXPECT_EQ(defaults.pageCharacters, 24000);
    EXPECT_TRUE(defaults.admits({page(6000), page(6000), page(6000), page(6000), search, search}));
    EXPECT_FALSE(defaults.admits({page(1), page(1), page(1), page(1), page(1)}));
    EXPECT_FALSE(defaults.admits({page(9000), page(9000), page(6001)}));
    EXPECT_FALSE(defaults.admits({page(INT64_MAX), page(INT64_MAX)})) << "an overflowing sum exceeds";

    auto job = newJob();
    job.parentRunBudget = fullBudget();
    job.parentRunBudget->pages = 9;
    job.parentRunBudget->pageCharacters = 10000;
    const auto capped = BackgroundPublicResearchAllowance::of(job.parentRunBudget);
    EXPECT_EQ(capped.pages, 4);
    EXPECT_EQ(capped.pageCharacters, 10000);
    EXPECT_NO_THROW(checkPublicResearchMerge(job, {page(9000), page(1000)}));
    try {
        checkPublicResearchMerge(job, {page(9000), page(1001)});
        ADD_FAILURE() << "merged beyond the allowance";
    } catch (const BackgroundBudgetError& error) {
        EXPECT_EQ(error.errorCase(), ErrorCase::publicResearchAllocationExhausted);
        EXPECT_STREQ(error.what(), "The original public research allocation is exhausted.");
    }
}

TEST(BackgroundBudgetRulesTest, BudgetsCodeTheirLimitsOnlyWhenGranted) {
    const auto fresh = BackgroundRunBudget::make(kJobID, "q", kNow, 6);
    EXPECT_EQ(json::Value(fresh).size(), 4u);
    json::Value document = json::Value(fullBudget());
    document.erase("activeSeconds");
    EXPECT_FALSE(json::decode<BackgroundRunBudget>(document).activeSeconds);
    document.erase("maximumModelHops");
    EXPECT_THROW(json::decode<BackgroundRunBudget>(document), json::JsonError);

    auto later = fullBudget();
    later.deadline = later.deadline.addingTimeInterval(1);
    EXPECT_NE(later, fullBudget());
}

} // namespace
} // namespace vesk::tasks
