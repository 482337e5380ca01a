#include "VeskKit/Policies/Onboarding/OnboardingPracticeRequest.h"

#include "Base/Text/Case.h"
#include "Base/Text/Regex.h"

namespace vesk::kit {

std::string_view runtimeRequest(OnboardingPracticeRequest exercise) {
    switch (exercise) {
    case OnboardingPracticeRequest::weather:
        break;
    }
    return "What\u2019s the weather tomorrow?";
}

std::string_view spokenPrompt(OnboardingPracticeRequest exercise) { return runtimeRequest(exercise); }

std::optional<std::string_view> visibleSource(OnboardingPracticeRequest /*exercise*/) { return std::nullopt; }

std::string practiceComparisonForm(std::string_view text) {
    static const Regex piece("[\\p{L}\\p{M}\\p{N}]+");
    std::string result;
    for (const RegexMatch& match : piece.allMatches(text::lowercased(text))) {
        if (!result.empty()) result += ' ';
        result += match.text();
    }
    return result;
}

std::optional<OnboardingPracticeRequest> matchingPracticeRequest(
    std::string_view text, std::optional<OnboardingPracticeRequest> activeExercise) {
    if (!activeExercise) return std::nullopt;
    if (practiceComparisonForm(text) != practiceComparisonForm(runtimeRequest(*activeExercise))) return std::nullopt;
    return activeExercise;
}

} // namespace vesk::kit
