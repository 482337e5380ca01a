#include "VeskKit/Policies/Onboarding/OnboardingDwell.h"

#include <algorithm>
#include <cmath>

namespace vesk::kit {

void OnboardingDwell::checkpoint(double now) {
    if (!page_ || !activeSince_ || !std::isfinite(now) || !std::isfinite(*activeSince_)) return;
    const double elapsed = std::max(now - *activeSince_, 0.0);
    double& total = seconds_[*page_];
    total = std::min(total + elapsed, maximumSecondsPerPage);
    activeSince_ = now;
}

void OnboardingDwell::show(OnboardingMeasuredPage page, bool active, double now) {
    checkpoint(now);
    page_ = page;
    seconds_.try_emplace(page, 0.0);
    activeSince_ = active ? std::optional<double>(now) : std::nullopt;
}

void OnboardingDwell::setActive(bool active, double now) {
    checkpoint(now);
    activeSince_ = active && page_ ? std::optional<double>(now) : std::nullopt;
}

void OnboardingDwell::stop(double now) {
    checkpoint(now);
    activeSince_.reset();
    page_.reset();
}

} // namespace vesk::kit
