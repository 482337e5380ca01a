#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::kit {

/// The current onboarding step and the steps to return to. Only the four
/// active steps are ever current; stored values of retired steps migrate to
/// the active step that replaced them when a journey resumes.
class OnboardingJourney {
public:
    /// Raw values are what the onboarding flow stores. 1, 2, 3, 13 and 14
    /// name no step.
    enum class Step : std::int64_t {
        welcome = 0,
        film = 15,
        microphone = 16,
        practice = 11,
        backgroundTasks = 12,
        privacy = 4,
        profileIntro = 5,
        promptCopy = 6,
        profilePaste = 7,
        accessibility = 8,
        screenRecording = 9,
        plan = 10,
    };

    /// Every step in declaration order.
    static constexpr std::array<Step, 12> allCases{
        Step::welcome,      Step::film,          Step::microphone,   Step::practice,
        Step::backgroundTasks, Step::privacy,    Step::profileIntro, Step::promptCopy,
        Step::profilePaste, Step::accessibility, Step::screenRecording, Step::plan};
    /// The steps that can be current, in order.
    static constexpr std::array<Step, 4> activeSteps{Step::welcome, Step::film, Step::microphone, Step::practice};

    /// The step with this raw value, or nothing.
    static std::optional<Step> stepFromRawValue(std::int64_t rawValue) noexcept;
    static constexpr std::int64_t rawValue(Step step) noexcept { return static_cast<std::int64_t>(step); }

    /// At `welcome` with an empty history.
    OnboardingJourney() = default;

    /// Resumes from a stored step value and optional stored history values
    /// (oldest first). A step value that migrates to no step gives `welcome`
    /// with no history. A missing history, or one holding a value below 0 or
    /// above 16, gives the active steps before the resumed one. Otherwise the
    /// history is the stored one without `privacy` entries, migrated, with
    /// runs of equal steps collapsed and trailing entries equal to the
    /// resumed step removed. `includesBackgroundTasks` changes nothing.
    OnboardingJourney(std::int64_t resumingStep, const std::optional<std::vector<std::int64_t>>& historyRawValues,
                      bool includesBackgroundTasks);

    /// Resumes at a stored permission step: 8 (accessibility) or 9 (screen
    /// recording) resume at `microphone` after `welcome` and `film`; any other
    /// value starts at `welcome`. `includesBackgroundTasks` changes nothing.
    static OnboardingJourney resumingPermission(std::int64_t permissionRawValue, bool includesBackgroundTasks);

    /// True exactly when onboarding is not completed.
    static bool shouldPresent(bool completed) noexcept { return !completed; }

    Step step() const noexcept { return step_; }
    const std::vector<Step>& history() const noexcept { return history_; }

    /// Moves to an active step other than the current one, pushing the
    /// current one; any other target changes nothing.
    void go(Step target);
    /// Moves to the following active step; nothing on the last one.
    void next();
    /// Returns to the last step of the history; nothing when it is empty.
    void back();
    /// Moves on to `microphone`.
    void finishImport();

    bool operator==(const OnboardingJourney&) const = default;

private:
    Step step_ = Step::welcome;
    std::vector<Step> history_;
};

} // namespace vesk::kit
