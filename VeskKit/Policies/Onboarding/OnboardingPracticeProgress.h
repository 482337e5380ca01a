#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Base/Identifiers/UUID.h"
#include "VeskKit/Policies/Onboarding/OnboardingPracticeRequest.h"

namespace vesk::kit {

/// The one onboarding practice attempt in progress. Each attempt has its own
/// identifier, and every late result must name it: a result for an abandoned
/// attempt changes nothing. Only a running (`working`) attempt takes results;
/// a failed, answered or stopped one waits for a new `start`.
class OnboardingPracticeProgress {
public:
    /// The state of the latest attempt. `text` is the answer for
    /// `answerReady` and the message for the user for `failed`; empty
    /// otherwise.
    struct Status {
        enum class Kind { answerReady, failed, idle, working, stopped };
        Kind kind = Kind::idle;
        std::string text;

        static Status answerReady(std::string answer) { return {Kind::answerReady, std::move(answer)}; }
        static Status failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static Status idle() { return {Kind::idle, {}}; }
        static Status working() { return {Kind::working, {}}; }
        static Status stopped() { return {Kind::stopped, {}}; }

        bool operator==(const Status&) const = default;
    };

    /// The hint after a transcript that is not the exercise's phrase.
    static constexpr std::string_view transcriptHint =
        "For this example, say \u201cWhat\u2019s the weather tomorrow?\u201d Or use typing.";
    static constexpr std::string_view emptyAnswerMessage = "Tavren returned an empty answer. Try again.";
    static constexpr std::string_view defaultFailureMessage = "Tavren couldn\u2019t finish this Ask. Try again.";

    /// Idle, no attempt.
    OnboardingPracticeProgress() = default;

    const Status& status() const noexcept { return status_; }
    const std::optional<UUID>& attemptID() const noexcept { return attemptID_; }

    bool isWorking() const noexcept { return status_.kind == Status::Kind::working; }
    bool hasUsefulAnswer() const noexcept { return status_.kind == Status::Kind::answerReady; }

    /// Begins a new attempt, abandoning any earlier one; returns `attemptID`.
    UUID start(OnboardingPracticeRequest exercise, const UUID& attemptID);
    /// For the running attempt `attemptID`: true when the transcript is the
    /// exercise's spoken phrase (the attempt keeps working); otherwise the
    /// attempt fails with `transcriptHint` and the answer is false. False and
    /// no change for any other attempt.
    bool acceptTranscript(std::string_view transcript, OnboardingPracticeRequest exercise, const UUID& attemptID);
    /// For the running attempt `attemptID`: the trimmed answer, or a failure
    /// with `emptyAnswerMessage` when nothing remains; returns true. False and
    /// no change for any other attempt.
    bool acceptAnswer(std::string_view answer, const UUID& attemptID);
    /// For the running attempt `attemptID`: fails with the trimmed message
    /// (`defaultFailureMessage` when blank); returns true. False and no change
    /// for any other attempt.
    bool fail(std::string_view message, const UUID& attemptID);
    /// Stops a running attempt; nothing otherwise. The attempt's identifier stays.
    void stop();

    bool operator==(const OnboardingPracticeProgress&) const = default;

private:
    bool ownsWorkingAttempt(const UUID& attemptID) const noexcept {
        return attemptID_ == attemptID && isWorking();
    }

    Status status_;
    std::optional<UUID> attemptID_;
};

} // namespace vesk::kit
