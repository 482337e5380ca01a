#include "VeskKit/Policies/Onboarding/OnboardingPracticeProgress.h"

#include "Base/Text/Whitespace.h"

namespace vesk::kit {

UUID OnboardingPracticeProgress::start(OnboardingPracticeRequest /*exercise*/, const UUID& attemptID) {
    attemptID_ = attemptID;
    status_ = Status::working();
    return attemptID;
}

bool OnboardingPracticeProgress::acceptTranscript(std::string_view transcript, OnboardingPracticeRequest exercise,
                                                  const UUID& attemptID) {
    if (!ownsWorkingAttempt(attemptID)) return false;
    if (practiceComparisonForm(transcript) == practiceComparisonForm(spokenPrompt(exercise))) return true;
    status_ = Status::failed(std::string(transcriptHint));
    return false;
}

bool OnboardingPracticeProgress::acceptAnswer(std::string_view answer, const UUID& attemptID) {
    if (!ownsWorkingAttempt(attemptID)) return false;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(answer);
    status_ = trimmed.empty() ? Status::failed(std::string(emptyAnswerMessage)) : Status::answerReady(std::move(trimmed));
    return true;
}

bool OnboardingPracticeProgress::fail(std::string_view message, const UUID& attemptID) {
    if (!ownsWorkingAttempt(attemptID)) return false;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(message);
    status_ = Status::failed(trimmed.empty() ? std::string(defaultFailureMessage) : std::move(trimmed));
    return true;
}

void OnboardingPracticeProgress::stop() {
    if (isWorking()) status_ = Status::stopped();
}

} // namespace vesk::kit
