#include "VeskKit/Services/Metering/UsageLedger.h"

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vesk::kit {
namespace {

using Lane = UsageLedger::Lane;

// 2026-03-15T12:00:00Z
const Date kMarch = Date::fromUnixSeconds(1773576000.0);

/// Month keys follow ICU's default zone; each test runs in Oslo time and
/// puts the process's zone back afterwards.
class UsageLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Oslo"));
    }
    void TearDown() override {
        icu::TimeZone::setDefault(*previous_);
        UsageLedger::clearPricingOverrides();
    }

private:
    std::unique_ptr<icu::TimeZone> previous_;
};

TEST_F(UsageLedgerTest, MonthKeysFollowTheLocalCalendar) {
    // Local midnight of 1 March 2026 in Oslo is 23:00 UTC the day before.
    const Date lastFebruarySecond = Date::fromUnixSeconds(1772319599.0); // 2026-02-28T22:59:59Z
    const Date firstMarchSecond = Date::fromUnixSeconds(1772319600.0);   // 2026-02-28T23:00:00Z
    EXPECT_EQ(UsageLedger::monthKey(lastFebruarySecond), "2026-02");
    EXPECT_EQ(UsageLedger::monthKey(firstMarchSecond), "2026-03");
    EXPECT_EQ(UsageLedger::monthKey(firstMarchSecond, "America/New_York"), "2026-02");
    EXPECT_EQ(UsageLedger::monthKey(Date::fromUnixSeconds(0), "UTC"), "1970-01");

    UsageLedger ledger;
    ledger.record(TokenUsage{.output = 10}, std::nullopt, Lane::ask, lastFebruarySecond);
    ledger.record(TokenUsage{.output = 20}, std::nullopt, Lane::ask, firstMarchSecond);
    EXPECT_EQ(ledger.currentMonth(lastFebruarySecond).usage.output, 10);
    EXPECT_EQ(ledger.currentMonth(firstMarchSecond).usage.output, 20);

    EXPECT_EQ(UsageLedger::settingKeys("2026-03"),
              (UsageLedger::SettingKeys{"usage.2026-03.input", "usage.2026-03.output"}));
}

TEST_F(UsageLedgerTest, EmptyUsageChangesNothing) {
    UsageLedger ledger;
    ledger.record(TokenUsage{}, "gpt-6.1-sol", Lane::ask, kMarch);
    EXPECT_EQ(ledger.takeDirtySnapshot(kMarch), std::nullopt);
    EXPECT_TRUE(ledger.currentMonthByModel(kMarch).empty());

    const auto month = ledger.currentMonth(kMarch);
    EXPECT_EQ(month, (UsageLedger::MonthUsage{"2026-03", TokenUsage{}, 0.0, 0}));
    EXPECT_TRUE(ledger.currentMonthByLane(kMarch).empty());
}

TEST_F(UsageLedgerTest, ChangedSnapshotIsTakenOnce) {
    UsageLedger ledger;
    ledger.record(120, 30, Lane::proposal, kMarch);
    const auto snapshot = ledger.takeDirtySnapshot(kMarch);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->inputTokens(), 120);
    EXPECT_EQ(snapshot->outputTokens(), 30);
    EXPECT_EQ(ledger.takeDirtySnapshot(kMarch), std::nullopt);
}

TEST_F(UsageLedgerTest, BucketsPerModelAndLane) {
    UsageLedger ledger;
    ledger.record(TokenUsage{.uncachedInput = 1'000'000}, "gpt-6.1-sol", Lane::ask, kMarch);
    ledger.record(TokenUsage{.uncachedInput = 1'000'000}, "gpt-6.1-sol", Lane::ask, kMarch);
    ledger.record(TokenUsage{.output = 100'000}, "gpt-6.1-sol", Lane::deepVoice, kMarch);

    const auto models = ledger.currentMonthByModel(kMarch);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].id(), "gpt-6.1-sol|ask");
    EXPECT_EQ(models[0].usage.uncachedInput, 2'000'000);
    EXPECT_DOUBLE_EQ(models[0].estimatedUSD, 4.0);
    EXPECT_TRUE(models[0].isPriced);
    EXPECT_EQ(models[1].id(), "gpt-6.1-sol|deep-voice");
    EXPECT_DOUBLE_EQ(models[1].estimatedUSD, 1.0);
}

TEST_F(UsageLedgerTest, UnattributedAndUnknownModelsUseTheFallbackPricing) {
    const TokenUsage usage{.uncachedInput = 1'000'000, .cacheWriteInput = 1'000'000, .cacheReadInput = 1'000'000,
                           .output = 1'000'000};
    for (std::optional<std::string_view> model : {std::optional<std::string_view>{}, std::optional<std::string_view>{"llama-9"}}) {
        UsageLedger ledger;
        ledger.record(usage, model, Lane::ask, kMarch);
        const auto models = ledger.currentMonthByModel(kMarch);
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].modelID, model ? "llama-9" : "(unattributed)");
        EXPECT_FALSE(models[0].isPriced);
        EXPECT_DOUBLE_EQ(models[0].estimatedUSD, 1.0 + 1.25 + 0.1 + 5.0);
    }
}

TEST_F(UsageLedgerTest, PriceLookupOrder) {
    struct Case {
        std::string model;
        TokenUsage usage;
        double usd;
    };
    const Case cases[] = {
        {"gpt-6.1-sol", {.cacheReadInput = 1'000'000}, 0.1},       // 2.0 at a 0.05 cache-read factor
        {"gpt-6.1-sol", {.cacheWriteInput = 1'000'000}, 2.5},
        {"claude-sonnet-5", {.cacheReadInput = 1'000'000}, 0.3},   // 3.0 at 0.1
        {"claude-haiku-5-5", {.uncachedInput = 1'000'000, .output = 1'000'000}, 0.6},
        {"gpt-5.6-sol", {.output = 1'000'000}, 20.0},
        {"oxel-1.14.0", {.uncachedInput = 1'000'000, .output = 1'000'000}, 0.042},
        {"oxel-1.13.0", {.cacheReadInput = 1'000'000}, 0.042},
    };
    for (const auto& c : cases) {
        UsageLedger ledger;
        ledger.record(c.usage, c.model, Lane::ask, kMarch);
        EXPECT_DOUBLE_EQ(ledger.currentMonth(kMarch).estimatedUSD, c.usd) << c.model;
        EXPECT_TRUE(ledger.currentMonthByModel(kMarch).front().isPriced) << c.model;
    }

    // A registered price wins over every table, until cleared.
    UsageLedger::registerPricing(ModelPricing{10.0, 10.0, 1.0, 1.0, std::nullopt, std::nullopt}, "gpt-6.1-sol");
    EXPECT_EQ(UsageLedger::pricing("gpt-6.1-sol")->inputUSDPerMTok, 10.0);
    UsageLedger::clearPricingOverrides();
    EXPECT_EQ(UsageLedger::pricing("gpt-6.1-sol")->inputUSDPerMTok, 2.0);
    EXPECT_EQ(UsageLedger::pricing("llama-9"), std::nullopt);
}

TEST_F(UsageLedgerTest, LanesInDeclarationOrder) {
    UsageLedger ledger;
    ledger.record(TokenUsage{.output = 1}, std::nullopt, Lane::unknown, kMarch);
    ledger.record(TokenUsage{.output = 2}, "gpt-6.1-sol", Lane::distillation, kMarch);
    ledger.record(TokenUsage{.output = 3}, "claude-haiku-5-5", Lane::distillation, kMarch);
    ledger.record(TokenUsage{.output = 4}, std::nullopt, Lane::turnRouting, kMarch);
    ledger.record(TokenUsage{.output = 5}, std::nullopt, Lane::ask, kMarch);

    std::vector<Lane> lanes;
    for (const auto& lane : ledger.currentMonthByLane(kMarch)) lanes.push_back(lane.id());
    EXPECT_EQ(lanes, (std::vector<Lane>{Lane::ask, Lane::turnRouting, Lane::distillation, Lane::unknown}));
    EXPECT_EQ(ledger.currentMonthByLane(kMarch)[2].outputTokens(), 5);
}

TEST_F(UsageLedgerTest, BudgetStates) {
    struct Case {
        std::int64_t outputTokens; // at 5 USD per million: 1.6M tokens cost 8 USD
        UsageLedger::BudgetState::Kind kind;
        double fraction;
    };
    using Kind = UsageLedger::BudgetState::Kind;
    const Case cases[] = {
        {0, Kind::ok, 0.0},
        {1'598'000, Kind::ok, 0.799},
        {1'600'000, Kind::nearLimit, 0.8},
        {1'999'999, Kind::nearLimit, 0.9999995},
        {2'000'000, Kind::reached, 1.0},
        {3'000'000, Kind::reached, 1.5},
    };
    for (const auto& c : cases) {
        UsageLedger ledger;
        ledger.setMonthlyBudgetUSD(10.0);
        ledger.record(TokenUsage{.output = c.outputTokens}, std::nullopt, Lane::ask, kMarch);
        const auto state = ledger.budgetState(kMarch);
        EXPECT_EQ(state.kind(), c.kind) << c.outputTokens;
        EXPECT_DOUBLE_EQ(*state.usedFraction(), c.fraction) << c.outputTokens;
        EXPECT_EQ(state.isReached(), c.kind == Kind::reached);
        EXPECT_EQ(state.warningFraction().has_value(), c.kind != Kind::ok);
    }

    UsageLedger ledger;
    EXPECT_EQ(ledger.budgetState(kMarch), UsageLedger::BudgetState::noBudget());
    for (std::optional<double> cleared : {std::optional<double>(0.0), std::optional<double>(-5.0),
                                          std::optional<double>(std::nan("")), std::optional<double>()}) {
        ledger.setMonthlyBudgetUSD(20.0);
        EXPECT_EQ(ledger.monthlyBudgetUSD(), 20.0);
        ledger.setMonthlyBudgetUSD(cleared);
        EXPECT_EQ(ledger.monthlyBudgetUSD(), std::nullopt);
        EXPECT_EQ(ledger.budgetState(kMarch).kind(), UsageLedger::BudgetState::Kind::noBudget);
        EXPECT_EQ(ledger.budgetState(kMarch).warningFraction(), std::nullopt);
    }
}

TEST_F(UsageLedgerTest, SeedingRaisesTotalsWithoutLoweringThem) {
    struct Case {
        std::int64_t input;
        std::int64_t output;
        std::int64_t expectedInput;
        std::int64_t expectedOutput;
    };
    // Recorded before seeding: 100 input (60 + 40 from the cache) and 50 output.
    const Case cases[] = {
        {80, 40, 100, 50},   // below what is recorded: nothing
        {100, 50, 100, 50},  // equal: nothing
        {150, 40, 150, 50},  // higher input, lower output: input only
        {100, 70, 100, 70},  // higher output only
        {90, 70, 100, 70},   // lower input, higher output: output only
        {101, 51, 101, 51},
    };
    for (const auto& c : cases) {
        UsageLedger ledger;
        ledger.record(TokenUsage{.uncachedInput = 60, .cacheReadInput = 40, .output = 50}, "gpt-6.1-sol",
                      Lane::ask, kMarch);
        (void)ledger.takeDirtySnapshot(kMarch);
        ledger.seed("2026-03", c.input, c.output);
        const auto month = ledger.currentMonth(kMarch);
        EXPECT_EQ(month.inputTokens(), c.expectedInput) << c.input << "/" << c.output;
        EXPECT_EQ(month.outputTokens(), c.expectedOutput) << c.input << "/" << c.output;
        EXPECT_EQ(ledger.takeDirtySnapshot(kMarch), std::nullopt) << "seeding marked the ledger changed";
    }

    // Restored totals sit in (unknown, no model) and are priced at the fallback.
    UsageLedger fresh;
    fresh.seed("2026-03", 1'000'000, 1'000'000);
    const auto lanes = fresh.currentMonthByLane(kMarch);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].lane, Lane::unknown);
    EXPECT_EQ(lanes[0].usage, (TokenUsage{.uncachedInput = 1'000'000, .output = 1'000'000}));
    EXPECT_DOUBLE_EQ(lanes[0].estimatedUSD, 6.0);
    fresh.seed("2026-03", 0, 0);
    EXPECT_EQ(fresh.currentMonth(kMarch).usage.uncachedInput, 1'000'000);
}

TEST_F(UsageLedgerTest, AudioWithoutPricesIsReportedAsUnpriced) {
    UsageLedger ledger;
    ledger.record(TokenUsage{.output = 1'000'000, .audioInput = 700, .audioOutput = 300}, "gpt-6.1-sol",
                  Lane::realtimeVoice, kMarch);
    const auto month = ledger.currentMonth(kMarch);
    EXPECT_EQ(month.unpricedAudioTokens, 1000);
    EXPECT_FALSE(month.isFullyPriced());
    EXPECT_DOUBLE_EQ(month.estimatedUSD, 10.0);
    EXPECT_EQ(ledger.currentMonthByLane(kMarch)[0].unpricedAudioTokens, 1000);
}

TEST_F(UsageLedgerTest, ConcurrentRecordingKeepsTotalsIntact) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    UsageLedger ledger;
    ledger.setMonthlyBudgetUSD(1000.0);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const Lane lane = kAllUsageLanes[static_cast<std::size_t>(t) % kAllUsageLanes.size()];
                for (int i = 0; i < kPerThread; ++i) {
                    ledger.record(TokenUsage{.uncachedInput = 3, .cacheReadInput = 1, .output = 2},
                                  i % 2 ? std::optional<std::string_view>("gpt-6.1-sol") : std::nullopt, lane, kMarch);
                    if (i % 50 == 0) {
                        (void)ledger.budgetState(kMarch);
                        (void)ledger.takeDirtySnapshot(kMarch);
                    }
                }
            });
        }
    }
    const auto month = ledger.currentMonth(kMarch);
    constexpr std::int64_t kCalls = kThreads * kPerThread;
    EXPECT_EQ(month.usage, (TokenUsage{.uncachedInput = 3 * kCalls, .cacheReadInput = kCalls, .output = 2 * kCalls}));
    std::int64_t byLane = 0;
    for (const auto& lane : ledger.currentMonthByLane(kMarch)) byLane += lane.outputTokens();
    EXPECT_EQ(byLane, 2 * kCalls);
}

} // namespace
} // namespace vesk::kit
