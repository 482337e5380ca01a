#pragma once

#include "Base/Core/Error.h"
#include "Base/Time/Date.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The work limits of one ask turn and their deadline arithmetic. The
/// request's wording chooses the profile (`AskWorkIntent::profile`), which the
/// model router also reads. Times are seconds; `startedAt` and `now` are read
/// from the turn's injected clock.
struct AskWorkBudget {
    enum class Profile {
        ordinary, ///< "ordinary"
        extended, ///< "extended": more time from the start (substantial work)
    };

    /// An ordinary turn's time before any tool round has started.
    static constexpr double kInitialResponseSeconds = 90;
    /// The time once a tool round has started, or of an extended turn.
    static constexpr double kActiveWorkSeconds = 300;
    /// Kept back at the end of the budget for writing the final answer.
    static constexpr double kSynthesisReserveSeconds = 45;
    static constexpr int kMaximumToolRounds = 8;
    static constexpr int kMaximumModelHops = 9;
    static constexpr int kMaximumProgressHops = 12;

    /// 300 once a tool round has started or for `extended`; else 90.
    static double deadlineSeconds(Profile profile, int toolRoundsStarted);
    /// The elapsed time has reached the deadline.
    static bool isExpired(Date startedAt, Date now, Profile profile, int toolRoundsStarted);
    /// The deadline minus the elapsed time, never below 0.
    static double remainingSeconds(Date startedAt, Date now, Profile profile, int toolRoundsStarted);
    /// What a new tool call may still use with the synthesis reserve kept free:
    /// the remaining time minus 45 seconds, never below 0.
    static double toolRemainingSeconds(Date startedAt, Date now, Profile profile, int toolRoundsStarted);
    /// A tool round has started and 255 seconds (300 minus the reserve) have
    /// passed; the profile plays no part.
    static bool shouldSynthesizeNow(Date startedAt, Date now, Profile profile, int toolRoundsStarted);
};

/// A plain time limit of a turn.
struct AskTurnDeadline {
    static constexpr double kStandardSeconds = 90;
    /// The elapsed time has reached `limitSeconds`.
    static bool isExpired(Date startedAt, Date now, double limitSeconds = kStandardSeconds);
};

std::string_view toString(AskWorkBudget::Profile profile);
std::optional<AskWorkBudget::Profile> askWorkProfileFromString(std::string_view raw);

/// Rules that read the user's utterance to decide how much work it may take.
/// All work on `folding::foldedLetterDigitText` of the utterance (current
/// locale) and are pure.
struct AskWorkIntent {
    /// The background-request classifier's "starts a reasoning job" test,
    /// handed in by the layer that owns it; absent counts as false.
    using ReasoningJobTest = std::function<bool(std::string_view)>;

    /// `extended` when the request asks for background work or a reasoning
    /// job, names one of the substantial-work phrases, pairs a work verb with
    /// a work object, or is long (more than 27 words) with at least two
    /// sequence connectors; `ordinary` otherwise (and for empty text).
    static AskWorkBudget::Profile profile(std::string_view utterance, const ReasoningJobTest& reasoningJob = {});

    /// The user asks for work to go on in the background ("bakgrunns…"
    /// words, "background", "keep working", "jobb videre" ...).
    static bool requestsBackgroundWork(std::string_view utterance);

    /// `profile` is `extended` or the request asks for background work.
    static bool requiresTaskSurface(std::string_view utterance, const ReasoningJobTest& reasoningJob = {});

    /// The user asks for research on public sources (never when a private
    /// source such as "my files" is named).
    static bool requestsPublicResearch(std::string_view utterance);
};

/// The cases of AskWorkLimitError (one).
enum class AskWorkLimitErrorCase { workLimitReached };
inline constexpr std::pair<AskWorkLimitErrorCase, std::string_view> kAskWorkLimitErrorCaseRaw[] = {
    {AskWorkLimitErrorCase::workLimitReached, "workLimitReached"},
};
constexpr std::string_view toString(AskWorkLimitErrorCase errorCase) {
    return rawCode(kAskWorkLimitErrorCaseRaw, errorCase);
}

/// The error a turn raises when it runs out of its work budget. No payload;
/// its description is the English sentence of `AskFailure::workLimitReached`.
class AskWorkLimitError : public CaseError<AskWorkLimitErrorCase> {
public:
    AskWorkLimitError();
};

} // namespace vesk::kit
