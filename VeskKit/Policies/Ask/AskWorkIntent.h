#pragma once

#include "Base/Core/Error.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk::kit {

/// The work limits of one ask turn. For now the work profile, which the
/// request's wording chooses (`AskWorkIntent::profile`) and the model router
/// reads; the turn's time, tool-round and hop limits join it here.
struct AskWorkBudget {
    enum class Profile {
        ordinary, ///< "ordinary"
        extended, ///< "extended": more time from the start (substantial work)
    };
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
