#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// The exercises of the onboarding practice step.
enum class OnboardingPracticeRequest { weather };

inline constexpr std::array kAllOnboardingPracticeRequests{OnboardingPracticeRequest::weather};

/// The request text sent to the assistant: "What’s the weather tomorrow?"
/// (typographic apostrophe) for `weather`.
std::string_view runtimeRequest(OnboardingPracticeRequest exercise);
/// What the user is asked to say; the same as the runtime request.
std::string_view spokenPrompt(OnboardingPracticeRequest exercise);
/// A visible source text that goes with the request; none for `weather`.
std::optional<std::string_view> visibleSource(OnboardingPracticeRequest exercise);

/// The exercise a submitted text performs: the active exercise when the text
/// matches its runtime request in comparison form; nothing without an active
/// exercise or when the text does not match.
std::optional<OnboardingPracticeRequest> matchingPracticeRequest(
    std::string_view text, std::optional<OnboardingPracticeRequest> activeExercise);

/// The comparison form of a practice text: lower-cased, split at every scalar
/// that is not a Unicode letter, mark or number, and the non-empty pieces
/// joined with single spaces ("What’s the weather tomorrow?" -> "what s the
/// weather tomorrow"). Diacritics stay.
std::string practiceComparisonForm(std::string_view text);

} // namespace vesk::kit
