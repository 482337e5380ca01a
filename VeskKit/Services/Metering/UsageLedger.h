#pragma once

#include "Base/Concurrency/Guarded.h"
#include "Base/Time/Date.h"
#include "VeskKit/Services/Metering/ModelPricing.h"
#include "VeskKit/Services/Metering/TokenUsage.h"
#include "VeskKit/Services/Metering/UsageLane.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk::kit {

/// The meter of model usage in the running process: tokens per calendar
/// month, split by lane and model, priced afresh on every read and checked
/// against the user's monthly budget.
///
/// Only token counts are kept; costs are computed when asked, with the
/// prices known at that moment. The ledger does no file or database work:
/// the application runtime persists the month's input and output totals in
/// the settings (see `settingKeys`, `takeDirtySnapshot`) and seeds them back
/// at start (`seed`).
///
/// Every member may be called from any thread; none fails. Calendar work and
/// pricing happen outside the ledger's lock.
class UsageLedger {
public:
    using Lane = UsageLane;

    /// The key of a month's counts: a lane and, when the caller named one,
    /// a model.
    struct Bucket {
        Lane lane = Lane::unknown;
        std::optional<std::string> model;
        bool operator==(const Bucket&) const = default;
    };
    struct BucketHash {
        std::size_t operator()(const Bucket& bucket) const noexcept;
    };

    struct MonthUsage {
        std::string monthKey;
        TokenUsage usage;
        double estimatedUSD = 0;
        std::int64_t unpricedAudioTokens = 0;

        std::int64_t inputTokens() const noexcept { return usage.totalInput(); }
        std::int64_t outputTokens() const noexcept { return usage.output; }
        bool isFullyPriced() const noexcept { return unpricedAudioTokens == 0; }
        bool operator==(const MonthUsage&) const = default;
    };

    /// Identified by its lane.
    struct LaneUsage {
        Lane lane = Lane::unknown;
        TokenUsage usage;
        double estimatedUSD = 0;
        std::int64_t unpricedAudioTokens = 0;

        Lane id() const noexcept { return lane; }
        std::int64_t inputTokens() const noexcept { return usage.totalInput(); }
        std::int64_t outputTokens() const noexcept { return usage.output; }
        bool operator==(const LaneUsage&) const = default;
    };

    /// One bucket of a month. Identified by `modelID` + "|" + the lane's raw
    /// value.
    struct ModelUsage {
        std::string modelID;
        Lane lane = Lane::unknown;
        TokenUsage usage;
        double estimatedUSD = 0;
        std::int64_t unpricedAudioTokens = 0;
        bool isPriced = false;

        std::string id() const;
        bool operator==(const ModelUsage&) const = default;
    };

    /// How close the month is to the budget.
    class BudgetState {
    public:
        enum class Kind {
            ok,        ///< below 80 % of the budget
            nearLimit, ///< at least 80 % and below 100 %
            reached,   ///< 100 % or more
            noBudget,  ///< no budget is set
        };

        static BudgetState ok(double usedFraction) { return {Kind::ok, usedFraction}; }
        static BudgetState nearLimit(double usedFraction) { return {Kind::nearLimit, usedFraction}; }
        static BudgetState reached(double usedFraction) { return {Kind::reached, usedFraction}; }
        static BudgetState noBudget() { return {Kind::noBudget, 0}; }

        Kind kind() const noexcept { return kind_; }
        /// The month's cost over the budget; nothing for `noBudget`.
        std::optional<double> usedFraction() const noexcept;
        bool isReached() const noexcept { return kind_ == Kind::reached; }
        /// The used fraction for `nearLimit` and `reached`, else nothing.
        std::optional<double> warningFraction() const noexcept;

        bool operator==(const BudgetState&) const = default;

    private:
        BudgetState(Kind kind, double fraction) : kind_(kind), fraction_(fraction) {}
        Kind kind_;
        double fraction_;
    };

    struct SettingKeys {
        std::string input;
        std::string output;
        bool operator==(const SettingKeys&) const = default;
    };

    /// Fallback prices in US dollars per million tokens.
    static constexpr double kInputUSDPerMTok = 1.0;
    static constexpr double kOutputUSDPerMTok = 5.0;
    /// The pricing of a bucket without a model or with a model of no known
    /// price.
    static constexpr ModelPricing kLegacyPricing{kInputUSDPerMTok, kOutputUSDPerMTok, 1.25, 0.1, std::nullopt,
                                                 std::nullopt};
    /// The settings key of the monthly budget in US dollars.
    static constexpr std::string_view kBudgetSettingKey = "budget.monthly_usd";
    /// What `currentMonthByModel` names a bucket without a model.
    static constexpr std::string_view kUnattributedModelID = "(unattributed)";

    /// An empty ledger without a budget.
    UsageLedger();
    UsageLedger(const UsageLedger&) = delete;
    UsageLedger& operator=(const UsageLedger&) = delete;

    /// The process-wide ledger, made empty and without a budget on first use.
    static const std::shared_ptr<UsageLedger>& shared();

    /// Adds `usage` to the bucket (lane, model) of the month of `date` and
    /// marks the ledger changed. An empty usage changes nothing.
    void record(const TokenUsage& usage, std::optional<std::string_view> model, Lane lane, Date date);
    /// Records that many uncached input and output tokens without a model.
    void record(std::int64_t inputTokens, std::int64_t outputTokens, Lane lane, Date date);

    std::optional<double> monthlyBudgetUSD() const;
    /// A value above 0 sets the budget; 0, a negative value, NaN or nothing
    /// clears it.
    void setMonthlyBudgetUSD(std::optional<double> budget);

    BudgetState budgetState(Date date) const;

    /// The month of `date`, summed and priced.
    MonthUsage currentMonth(Date date) const;
    /// One entry per lane with a non-empty sum, in the lanes' declaration
    /// order.
    std::vector<LaneUsage> currentMonthByLane(Date date) const;
    /// One entry per bucket, costliest first.
    std::vector<ModelUsage> currentMonthByModel(Date date) const;

    /// The month of `date` when anything was recorded since the last
    /// snapshot (the changed mark is cleared); else nothing.
    std::optional<MonthUsage> takeDirtySnapshot(Date date);

    /// Raises the month's input and output totals to at least the given
    /// values, adding the difference to the bucket (unknown lane, no model).
    /// Never lowers a count and does not mark the ledger changed.
    void seed(std::string_view monthKey, std::int64_t inputTokens, std::int64_t outputTokens);

    /// "YYYY-MM" of `date` in the Gregorian calendar of the system's time
    /// zone (ICU's default zone).
    static std::string monthKey(Date date);
    /// As above in the named zone (an IANA name; empty for the system's).
    /// The system's zone is used for a name ICU does not know.
    static std::string monthKey(Date date, std::string_view timeZone);
    /// "usage.<month>.input" and "usage.<month>.output".
    static SettingKeys settingKeys(std::string_view monthKey);

    /// Price overrides by model identifier, consulted first by `pricing`.
    static void registerPricing(const ModelPricing& pricing, std::string_view modelID);
    static void clearPricingOverrides();
    /// The price of a model: a registered override, then the hosted decision
    /// service's models, then the catalogue; nothing when none knows it.
    static std::optional<ModelPricing> pricing(std::string_view modelID);

private:
    using MonthBuckets = std::unordered_map<Bucket, TokenUsage, BucketHash>;
    struct State {
        std::map<std::string, MonthBuckets, std::less<>> buckets;
        bool dirty = false;
        std::optional<double> budgetUSD;
    };

    MonthBuckets monthCopy(std::string_view monthKey) const;

    Guarded<State> state_;
};

} // namespace vesk::kit
