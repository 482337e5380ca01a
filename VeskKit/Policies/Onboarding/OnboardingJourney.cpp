#include "VeskKit/Policies/Onboarding/OnboardingJourney.h"

#include <algorithm>

namespace vesk::kit {

namespace {

using Step = OnboardingJourney::Step;

constexpr std::int64_t kLargestStoredValue = 16;
constexpr std::int64_t kPrivacyRawValue = 4;

// The active step a stored raw value stands for today.
std::optional<Step> migrate(std::int64_t rawValue) {
    switch (rawValue) {
    case 0:
    case 4:
        return Step::welcome;
    case 1:
    case 2:
    case 3:
    case 13:
    case 15:
        return Step::film;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 16:
        return Step::microphone;
    case 11:
    case 14:
        return Step::practice;
    default:
        return std::nullopt;
    }
}

std::optional<std::size_t> activeIndex(Step step) {
    const auto& active = OnboardingJourney::activeSteps;
    const auto* found = std::find(active.begin(), active.end(), step);
    if (found == active.end()) return std::nullopt;
    return static_cast<std::size_t>(found - active.begin());
}

} // namespace

std::optional<Step> OnboardingJourney::stepFromRawValue(std::int64_t rawValue) noexcept {
    for (const Step step : allCases) {
        if (OnboardingJourney::rawValue(step) == rawValue) return step;
    }
    return std::nullopt;
}

OnboardingJourney::OnboardingJourney(std::int64_t resumingStep,
                                     const std::optional<std::vector<std::int64_t>>& historyRawValues,
                                     bool /*includesBackgroundTasks*/) {
    const std::optional<Step> step = migrate(resumingStep);
    if (!step) return;
    step_ = *step;

    const bool storedHistoryUsable =
        historyRawValues && std::none_of(historyRawValues->begin(), historyRawValues->end(), [](std::int64_t value) {
            return value < 0 || value > kLargestStoredValue;
        });
    if (!storedHistoryUsable) {
        const std::size_t position = *activeIndex(step_);
        history_.assign(activeSteps.begin(), activeSteps.begin() + static_cast<std::ptrdiff_t>(position));
        return;
    }

    for (const std::int64_t value : *historyRawValues) {
        if (value == kPrivacyRawValue) continue;
        const Step migrated = *migrate(value); // every value 0...16 migrates
        if (history_.empty() || history_.back() != migrated) history_.push_back(migrated);
    }
    while (!history_.empty() && history_.back() == step_) history_.pop_back();
}

OnboardingJourney OnboardingJourney::resumingPermission(std::int64_t permissionRawValue,
                                                        bool includesBackgroundTasks) {
    if (permissionRawValue == rawValue(Step::accessibility) || permissionRawValue == rawValue(Step::screenRecording)) {
        return OnboardingJourney(permissionRawValue, std::nullopt, includesBackgroundTasks);
    }
    return OnboardingJourney();
}

void OnboardingJourney::go(Step target) {
    if (!activeIndex(target) || target == step_) return;
    history_.push_back(step_);
    step_ = target;
}

void OnboardingJourney::next() {
    const std::optional<std::size_t> position = activeIndex(step_);
    if (!position || *position + 1 >= activeSteps.size()) return;
    go(activeSteps[*position + 1]);
}

void OnboardingJourney::back() {
    if (history_.empty()) return;
    step_ = history_.back();
    history_.pop_back();
}

void OnboardingJourney::finishImport() { go(Step::microphone); }

} // namespace vesk::kit
