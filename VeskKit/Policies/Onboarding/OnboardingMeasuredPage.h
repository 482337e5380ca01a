#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "VeskKit/Policies/Onboarding/OnboardingJourney.h"

namespace vesk::kit {

/// The onboarding pages whose viewing time is measured, with stable names.
enum class OnboardingMeasuredPage {
    welcome,         ///< "welcome"
    film,            ///< "film"
    microphone,      ///< "microphone"
    practice,        ///< "practice"
    completed,       ///< "completed"
    privacy,         ///< "privacy"
    accessibility,   ///< "accessibility"
    screenRecording, ///< "screen_recording"
    plan,            ///< "plan"
};

inline constexpr std::array kAllOnboardingMeasuredPages{
    OnboardingMeasuredPage::welcome,       OnboardingMeasuredPage::film,
    OnboardingMeasuredPage::microphone,    OnboardingMeasuredPage::practice,
    OnboardingMeasuredPage::completed,     OnboardingMeasuredPage::privacy,
    OnboardingMeasuredPage::accessibility, OnboardingMeasuredPage::screenRecording,
    OnboardingMeasuredPage::plan};

std::string_view toString(OnboardingMeasuredPage page);
/// The page whose raw value is exactly `raw`; nothing otherwise.
std::optional<OnboardingMeasuredPage> onboardingMeasuredPageFromString(std::string_view raw);
/// The page of an active step (same name); nothing for every other step.
std::optional<OnboardingMeasuredPage> onboardingMeasuredPage(OnboardingJourney::Step step);

/// JSON form: the raw value as a string; an unknown one fails.
void to_json(nlohmann::json& j, OnboardingMeasuredPage page);
void from_json(const nlohmann::json& j, OnboardingMeasuredPage& page);

} // namespace vesk::kit
