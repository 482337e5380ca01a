#pragma once

#include <map>
#include <optional>

#include "VeskKit/Policies/Onboarding/OnboardingMeasuredPage.h"

namespace vesk::kit {

/// Seconds the user spent on each measured onboarding page, counted only
/// while the app is active. Every time argument is a reading of the caller's
/// clock in seconds (the system uptime); a clock that goes back adds nothing.
/// A page never holds more than a day.
class OnboardingDwell {
public:
    /// The most one page accumulates.
    static constexpr double maximumSecondsPerPage = 86'400;

    OnboardingDwell() = default;

    const std::map<OnboardingMeasuredPage, double>& seconds() const noexcept { return seconds_; }
    const std::optional<OnboardingMeasuredPage>& page() const noexcept { return page_; }
    /// When the current active stretch began; nothing while inactive or
    /// while no page is shown.
    const std::optional<double>& activeSince() const noexcept { return activeSince_; }

    /// Counts the time so far, then shows `page` (giving it an entry of 0
    /// seconds when it has none) and starts a stretch when `active`.
    void show(OnboardingMeasuredPage page, bool active, double now);
    /// Adds the time since the last reading to the current page and restarts
    /// the stretch at `now`. Nothing without a page, without a stretch, or
    /// when `now` or the stretch's start is not finite.
    void checkpoint(double now);
    /// Counts the time so far, then starts a stretch when `active` and a page
    /// is shown, and ends it otherwise.
    void setActive(bool active, double now);
    /// Counts the time so far and ends measuring; the seconds remain.
    void stop(double now);

    bool operator==(const OnboardingDwell&) const = default;

private:
    std::map<OnboardingMeasuredPage, double> seconds_;
    std::optional<OnboardingMeasuredPage> page_;
    std::optional<double> activeSince_;
};

} // namespace vesk::kit
