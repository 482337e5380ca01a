#include "VeskKit/Services/Metering/UsageLedger.h"

#include "VeskKit/Services/Metering/ModelPreferences.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <utility>

namespace vesk::kit {

namespace {

/// The hosted decision service's models, priced per million input tokens
/// only.
constexpr std::array<std::string_view, 2> kDecisionServiceModels{"oxel-1.13.0", "oxel-1.14.0"};
constexpr ModelPricing kDecisionServicePricing{0.042, 0.0, 1.0, 1.0, std::nullopt, std::nullopt};

constexpr double kCatalogueCacheWriteMultiplier = 1.25;
constexpr double kCatalogueCacheReadMultiplier = 0.1;
constexpr double kSolCacheReadMultiplier = 0.05;

Guarded<std::map<std::string, ModelPricing, std::less<>>>& pricingOverrides() {
    static Guarded<std::map<std::string, ModelPricing, std::less<>>> overrides;
    return overrides;
}

struct PricedBucket {
    ModelPricing::Cost cost;
    bool isPriced = false;
};

PricedBucket price(const UsageLedger::Bucket& bucket, const TokenUsage& usage) {
    std::optional<ModelPricing> found;
    if (bucket.model) found = UsageLedger::pricing(*bucket.model);
    const ModelPricing& pricing = found ? *found : UsageLedger::kLegacyPricing;
    return PricedBucket{pricing.cost(usage), found.has_value()};
}

std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view name) {
    if (!name.empty()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
        if (zone && *zone != icu::TimeZone::getUnknown()) return zone;
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

} // namespace

std::size_t UsageLedger::BucketHash::operator()(const Bucket& bucket) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(toString(bucket.lane));
    const std::size_t m = bucket.model ? std::hash<std::string>{}(*bucket.model) : 0x9e3779b97f4a7c15ull;
    return h ^ (m + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::string UsageLedger::ModelUsage::id() const { return modelID + "|" + std::string(toString(lane)); }

std::optional<double> UsageLedger::BudgetState::usedFraction() const noexcept {
    if (kind_ == Kind::noBudget) return std::nullopt;
    return fraction_;
}

std::optional<double> UsageLedger::BudgetState::warningFraction() const noexcept {
    if (kind_ == Kind::nearLimit || kind_ == Kind::reached) return fraction_;
    return std::nullopt;
}

UsageLedger::UsageLedger() = default;

const std::shared_ptr<UsageLedger>& UsageLedger::shared() {
    static const std::shared_ptr<UsageLedger> instance = std::make_shared<UsageLedger>();
    return instance;
}

void UsageLedger::record(const TokenUsage& usage, std::optional<std::string_view> model, Lane lane, Date date) {
    if (usage.isEmpty()) return;
    const std::string month = monthKey(date);
    Bucket bucket{lane, model ? std::optional<std::string>(std::string(*model)) : std::nullopt};
    state_.withLock([&](State& state) {
        state.buckets[month][bucket] += usage;
        state.dirty = true;
    });
}

void UsageLedger::record(std::int64_t inputTokens, std::int64_t outputTokens, Lane lane, Date date) {
    record(TokenUsage{.uncachedInput = inputTokens, .output = outputTokens}, std::nullopt, lane, date);
}

std::optional<double> UsageLedger::monthlyBudgetUSD() const {
    return state_.read([](const State& state) { return state.budgetUSD; });
}

void UsageLedger::setMonthlyBudgetUSD(std::optional<double> budget) {
    state_.withLock([&](State& state) {
        state.budgetUSD = (budget && *budget > 0) ? budget : std::nullopt;
    });
}

UsageLedger::BudgetState UsageLedger::budgetState(Date date) const {
    const std::optional<double> budget = monthlyBudgetUSD();
    if (!budget) return BudgetState::noBudget();
    const double fraction = currentMonth(date).estimatedUSD / *budget;
    if (fraction >= 1.0) return BudgetState::reached(fraction);
    if (fraction >= 0.8) return BudgetState::nearLimit(fraction);
    return BudgetState::ok(fraction);
}

UsageLedger::MonthBuckets UsageLedger::monthCopy(std::string_view monthKey) const {
    return state_.read([&](const State& state) {
        const auto found = state.buckets.find(monthKey);
        return found == state.buckets.end() ? MonthBuckets{} : found->second;
    });
}

UsageLedger::MonthUsage UsageLedger::currentMonth(Date date) const {
    MonthUsage month;
    month.monthKey = monthKey(date);
    for (const auto& [bucket, usage] : monthCopy(month.monthKey)) {
        const PricedBucket priced = price(bucket, usage);
        month.usage += usage;
        month.estimatedUSD += priced.cost.usd;
        month.unpricedAudioTokens += priced.cost.unpricedAudioTokens;
    }
    return month;
}

std::vector<UsageLedger::LaneUsage> UsageLedger::currentMonthByLane(Date date) const {
    std::array<LaneUsage, kAllUsageLanes.size()> sums{};
    std::array<bool, kAllUsageLanes.size()> seen{};
    for (std::size_t i = 0; i < kAllUsageLanes.size(); ++i) sums[i].lane = kAllUsageLanes[i];
    for (const auto& [bucket, usage] : monthCopy(monthKey(date))) {
        const auto index = static_cast<std::size_t>(
            std::find(kAllUsageLanes.begin(), kAllUsageLanes.end(), bucket.lane) - kAllUsageLanes.begin());
        const PricedBucket priced = price(bucket, usage);
        LaneUsage& sum = sums[index];
        sum.usage += usage;
        sum.estimatedUSD += priced.cost.usd;
        sum.unpricedAudioTokens += priced.cost.unpricedAudioTokens;
        seen[index] = true;
    }
    std::vector<LaneUsage> lanes;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (seen[i] && !sums[i].usage.isEmpty()) lanes.push_back(sums[i]);
    }
    return lanes;
}

std::vector<UsageLedger::ModelUsage> UsageLedger::currentMonthByModel(Date date) const {
    std::vector<ModelUsage> models;
    for (const auto& [bucket, usage] : monthCopy(monthKey(date))) {
        const PricedBucket priced = price(bucket, usage);
        models.push_back(ModelUsage{
            .modelID = bucket.model.value_or(std::string(kUnattributedModelID)),
            .lane = bucket.lane,
            .usage = usage,
            .estimatedUSD = priced.cost.usd,
            .unpricedAudioTokens = priced.cost.unpricedAudioTokens,
            .isPriced = priced.isPriced,
        });
    }
    std::stable_sort(models.begin(), models.end(),
                     [](const ModelUsage& a, const ModelUsage& b) { return a.estimatedUSD > b.estimatedUSD; });
    return models;
}

std::optional<UsageLedger::MonthUsage> UsageLedger::takeDirtySnapshot(Date date) {
    const bool wasDirty = state_.withLock([](State& state) { return std::exchange(state.dirty, false); });
    if (!wasDirty) return std::nullopt;
    return currentMonth(date);
}

void UsageLedger::seed(std::string_view monthKey, std::int64_t inputTokens, std::int64_t outputTokens) {
    state_.withLock([&](State& state) {
        auto found = state.buckets.find(monthKey);
        std::int64_t existingInput = 0;
        std::int64_t existingOutput = 0;
        if (found != state.buckets.end()) {
            for (const auto& [bucket, usage] : found->second) {
                existingInput += usage.totalInput();
                existingOutput += usage.output;
            }
        }
        const std::int64_t missingInput = inputTokens - existingInput;
        std::int64_t missingOutput = outputTokens - existingOutput;
        if (missingOutput < 0) {
            if (missingInput < 1) return;
            missingOutput = 0;
        }
        if (missingInput <= 0 && missingOutput == 0) return;
        if (found == state.buckets.end()) found = state.buckets.emplace(std::string(monthKey), MonthBuckets{}).first;
        TokenUsage& restored = found->second[Bucket{Lane::unknown, std::nullopt}];
        restored.uncachedInput += std::max<std::int64_t>(missingInput, 0);
        restored.output += missingOutput;
    });
}

std::string UsageLedger::monthKey(Date date) { return monthKey(date, {}); }

std::string UsageLedger::monthKey(Date date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zoneNamed(timeZone).release(), icu::Locale::getRoot(), status);
    int year = 0;
    int month = 0;
    if (U_SUCCESS(status)) {
        calendar.setTime(date.timeIntervalSince1970() * 1000.0, status);
        const int32_t y = calendar.get(UCAL_YEAR, status);
        const int32_t m = calendar.get(UCAL_MONTH, status);
        if (U_SUCCESS(status)) {
            year = y;
            month = m + 1;
        }
    }
    return fmt::format("{:04d}-{:02d}", year, month);
}

UsageLedger::SettingKeys UsageLedger::settingKeys(std::string_view monthKey) {
    return SettingKeys{fmt::format("usage.{}.input", monthKey), fmt::format("usage.{}.output", monthKey)};
}

void UsageLedger::registerPricing(const ModelPricing& pricing, std::string_view modelID) {
    pricingOverrides().withLock([&](auto& overrides) { overrides.insert_or_assign(std::string(modelID), pricing); });
}

void UsageLedger::clearPricingOverrides() {
    pricingOverrides().withLock([](auto& overrides) { overrides.clear(); });
}

std::optional<ModelPricing> UsageLedger::pricing(std::string_view modelID) {
    auto overridden = pricingOverrides().read([&](const auto& overrides) -> std::optional<ModelPricing> {
        const auto found = overrides.find(modelID);
        if (found == overrides.end()) return std::nullopt;
        return found->second;
    });
    if (overridden) return overridden;
    if (std::find(kDecisionServiceModels.begin(), kDecisionServiceModels.end(), modelID) !=
        kDecisionServiceModels.end()) {
        return kDecisionServicePricing;
    }
    for (const auto* list : {&ModelPreferences::anthropicModels(), &ModelPreferences::legacyAnthropicModels(),
                             &ModelPreferences::openAIModels(), &ModelPreferences::legacyOpenAIModels()}) {
        for (const CloudModelOption& option : *list) {
            if (option.id != modelID) continue;
            const double cacheRead =
                option.id == ModelPreferences::kOpenAISol ? kSolCacheReadMultiplier : kCatalogueCacheReadMultiplier;
            return ModelPricing{option.inputUSDPerMTok, option.outputUSDPerMTok, kCatalogueCacheWriteMultiplier,
                                cacheRead, std::nullopt, std::nullopt};
        }
    }
    return std::nullopt;
}

} // namespace vesk::kit
