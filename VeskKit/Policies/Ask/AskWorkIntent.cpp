#include "VeskKit/Policies/Ask/AskWorkIntent.h"

#include "VeskKit/Policies/Folding/LetterDigitFolding.h"
#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Records/AskFailure.h"

#include <algorithm>
#include <array>
#include <string>

namespace vesk::kit {

namespace {

constexpr std::array<std::string_view, 32> kExtendedPhrases{
    "investigate",     "research this",  "look into",       "find out and",     "deep dive",
    "from scratch",    "build an app",   "build a website", "create an app",    "multiple files",
    "several files",   "copy to my clipboard", "copy it to the clipboard", "background task", "background job",
    "larger task",     "bigger task",    "substantial task", "undersok",        "undersøk",
    "finn ut og",      "ga gjennom",     "kartlegg",        "fra bunnen",       "bygg en app",
    "lag en app",      "flere filer",    "utklippstavlen",  "bakgrunnsoppgave", "bakgrunnsjobb",
    "storre oppgave",  "større oppgave",
};

constexpr std::array<std::string_view, 16> kWorkVerbs{
    "analyze", "compare", "prepare", "implement", "build", "create", "edit", "fix",
    "analyser", "sammenlign", "forbered", "implementer", "bygg", "lag", "endre", "fiks",
};

constexpr std::array<std::string_view, 22> kWorkObjects{
    "project",   "codebase", "folder",  "files",   "sources",   "report",      "options", "everything",
    "note file", "text file", "project note", "prosjekt", "kodebase", "mappe",    "filer",   "kilder",
    "rapport",   "alternativer", "alt", "notatfil", "tekstfil",  "prosjektnotat",
};

constexpr std::array<std::string_view, 5> kSequenceConnectors{" and ", " then ", " after ", " og ", " deretter "};

constexpr std::array<std::string_view, 3> kBackgroundWordPrefixes{"bakgrunns", "agentjobb", "agentoppgav"};
constexpr std::array<std::string_view, 8> kBackgroundPhrases{
    "background", "bakgrunnen", "bakgrunnsoppgave", "bakgrunnsjobb",
    "jobb videre", "arbeid videre", "dypere arbeid", "keep working",
};

constexpr std::array<std::string_view, 9> kPrivateSourcePhrases{
    "mine filer", "mine eposter", "my files", "my emails", "min skjerm",
    "my screen",  "det du vet",   "det du allerede vet", "what you know",
};
constexpr std::array<std::string_view, 15> kResearchWords{
    "research",  "investigate", "investigation", "web research", "public sources",
    "undersok",  "undersøk",    "undersokelse",  "undersøkelse", "kartlegg",
    "kartlegging", "utred",     "utredning",     "nett research", "offentlige kilder",
};
constexpr std::array<std::string_view, 10> kSourceWords{
    "sources", "sourced", "citations", "source backed", "source based",
    "kilder",  "kildebelagt", "kildeliste", "med kilder", "offentlige nettsider",
};
constexpr std::array<std::string_view, 11> kDeliverableWords{
    "report", "comparison", "compare", "benchmark", "study", "analysis",
    "rapport", "sammenligning", "sammenlign", "studie", "analyse",
};
constexpr std::array<std::string_view, 6> kWebWords{
    "pa nettet", "on the web", "online", "offentlig", "nettsider", "websites",
};

template <std::size_t N>
bool containsAnyPhrase(const std::string& text, const std::array<std::string_view, N>& phrases) {
    for (auto phrase : phrases) {
        if (text.find(phrase) != std::string::npos) return true;
    }
    return false;
}

template <std::size_t N>
bool hasWholePhrase(const std::string& text, const std::array<std::string_view, N>& phrases) {
    for (auto phrase : phrases) {
        if (folding::containsWholePhrase(text, phrase)) return true;
    }
    return false;
}

/// Non-overlapping occurrences of `needle` (what splitting at it counts).
std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

bool isLongMultiStep(const std::string& text) {
    const std::size_t words = splitWords(text).size();
    std::size_t connectors = 0;
    for (auto connector : kSequenceConnectors) connectors += occurrences(text, connector);
    return words > 27 && connectors >= 2;
}

bool foldedRequestsBackgroundWork(const std::string& text) {
    if (text.empty()) return false;
    for (const auto& word : splitWords(text)) {
        for (auto prefix : kBackgroundWordPrefixes) {
            if (word.starts_with(prefix)) return true;
        }
    }
    return hasWholePhrase(text, kBackgroundPhrases);
}

} // namespace

std::string_view toString(AskWorkBudget::Profile profile) {
    return profile == AskWorkBudget::Profile::extended ? "extended" : "ordinary";
}

std::optional<AskWorkBudget::Profile> askWorkProfileFromString(std::string_view raw) {
    if (raw == "ordinary") return AskWorkBudget::Profile::ordinary;
    if (raw == "extended") return AskWorkBudget::Profile::extended;
    return std::nullopt;
}

double AskWorkBudget::deadlineSeconds(Profile profile, int toolRoundsStarted) {
    return toolRoundsStarted > 0 || profile == Profile::extended ? kActiveWorkSeconds : kInitialResponseSeconds;
}

bool AskWorkBudget::isExpired(Date startedAt, Date now, Profile profile, int toolRoundsStarted) {
    return now.timeIntervalSince(startedAt) >= deadlineSeconds(profile, toolRoundsStarted);
}

double AskWorkBudget::remainingSeconds(Date startedAt, Date now, Profile profile, int toolRoundsStarted) {
    return std::max(0.0, deadlineSeconds(profile, toolRoundsStarted) - now.timeIntervalSince(startedAt));
}

double AskWorkBudget::toolRemainingSeconds(Date startedAt, Date now, Profile profile, int toolRoundsStarted) {
    const double remaining = deadlineSeconds(profile, toolRoundsStarted) - now.timeIntervalSince(startedAt);
    return std::max(0.0, remaining - kSynthesisReserveSeconds);
}

bool AskWorkBudget::shouldSynthesizeNow(Date startedAt, Date now, Profile, int toolRoundsStarted) {
    return toolRoundsStarted > 0 &&
           now.timeIntervalSince(startedAt) >= kActiveWorkSeconds - kSynthesisReserveSeconds;
}

bool AskTurnDeadline::isExpired(Date startedAt, Date now, double limitSeconds) {
    return now.timeIntervalSince(startedAt) >= limitSeconds;
}

AskWorkBudget::Profile AskWorkIntent::profile(std::string_view utterance, const ReasoningJobTest& reasoningJob) {
    using Profile = AskWorkBudget::Profile;
    const std::string text = folding::foldedLetterDigitText(utterance);
    if (text.empty()) return Profile::ordinary;
    if (foldedRequestsBackgroundWork(text) || (reasoningJob && reasoningJob(utterance))) return Profile::extended;
    if (containsAnyPhrase(text, kExtendedPhrases)) return Profile::extended;
    if (hasWholePhrase(text, kWorkVerbs) && hasWholePhrase(text, kWorkObjects)) return Profile::extended;
    if (isLongMultiStep(text)) return Profile::extended;
    return Profile::ordinary;
}

bool AskWorkIntent::requestsBackgroundWork(std::string_view utterance) {
    return foldedRequestsBackgroundWork(folding::foldedLetterDigitText(utterance));
}

bool AskWorkIntent::requiresTaskSurface(std::string_view utterance, const ReasoningJobTest& reasoningJob) {
    return profile(utterance, reasoningJob) == AskWorkBudget::Profile::extended || requestsBackgroundWork(utterance);
}

bool AskWorkIntent::requestsPublicResearch(std::string_view utterance) {
    const std::string text = folding::foldedLetterDigitText(utterance);
    if (text.empty()) return false;
    if (containsAnyPhrase(text, kPrivateSourcePhrases)) return false;
    if (hasWholePhrase(text, kResearchWords)) return true;
    const bool sourceAndDeliverable = hasWholePhrase(text, kSourceWords) && hasWholePhrase(text, kDeliverableWords);
    if (hasWholePhrase(text, kWebWords)) return sourceAndDeliverable || foldedRequestsBackgroundWork(text);
    return sourceAndDeliverable;
}

AskWorkLimitError::AskWorkLimitError()
    : CaseError(Case::workLimitReached, std::string(consumerMessage(AskFailure::workLimitReached))) {}

} // namespace vesk::kit
