#include "AgentRuntime/Ask/AskPresentationPolicy.h"

#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::agent {

namespace {

constexpr std::pair<AskPresentationKind, std::string_view> kKindRaw[] = {
    {AskPresentationKind::closed, "closed"},
    {AskPresentationKind::notchHover, "notchHover"},
    {AskPresentationKind::compactInput, "compactInput"},
    {AskPresentationKind::listening, "listening"},
    {AskPresentationKind::transcribing, "transcribing"},
    {AskPresentationKind::submitting, "submitting"},
    {AskPresentationKind::thinking, "thinking"},
    {AskPresentationKind::compactStreaming, "compactStreaming"},
    {AskPresentationKind::readingCanvas, "readingCanvas"},
    {AskPresentationKind::error, "error"},
    {AskPresentationKind::pendingApproval, "pendingApproval"},
    {AskPresentationKind::compactActionProgress, "compactActionProgress"},
    {AskPresentationKind::screenGuidance, "screenGuidance"},
    {AskPresentationKind::collapsedPreservingThread, "collapsedPreservingThread"},
    {AskPresentationKind::cancelled, "cancelled"},
};

constexpr std::array<std::string_view, 20> kDisplayRequests{
    "show me the answer", "show the answer", "show response", "show the response", "open the chat",
    "open chat",          "open the conversation", "in the chat", "let me read", "on screen",
    "as text",            "vis meg svaret", "vis svaret", "vis responsen", "apne chatten",
    "apne samtalen",      "i chatten", "la meg lese", "pa skjermen", "som tekst",
};

constexpr std::array<std::string_view, 73> kLongAnswerRequests{
    "what should i reply", "what should i answer", "draft a reply", "draft a response", "write a reply",
    "write the reply", "write a response", "make a draft", "draft an email", "draft a message",
    "draft a document", "write an email", "write a message", "write a letter", "write a post",
    "write the proposal", "rewrite this", "edit this", "improve this text", "hva bor jeg svare",
    "hva skal jeg svare", "skriv et svar", "skriv svaret", "lag et utkast", "skriv et utkast",
    "rediger dette", "omskriv dette", "utkast til e-post", "utkast til epost", "utkast til melding",
    "skriv en e-post", "skriv en epost", "skriv en melding", "skriv et brev", "skriv innlegget",
    "skriv tilbudet", "forbedre denne teksten", "forbedre teksten", "copyable", "copy it",
    "copy this", "copy the", "let me copy", "kopier", "kan kopiere",
    "as a table", "in a table", "som tabell", "i en tabell", "code block",
    "write code", "give me the code", "kodeblokk", "skriv kode", "gi meg koden",
    "as a list", "in a list", "bullet list", "numbered list", "som en liste",
    "i en liste", "punktliste", "nummerert liste", "step by step", "in detail",
    "detailed answer", "deep dive", "long answer", "steg for steg", "i detalj",
    "detaljert svar", "grundig", "langt svar",
};

/// Fold case and diacritics in the current locale, lower-case, then spell
/// "ø", "æ", "å" as "o", "ae", "a".
std::string normalized(std::string_view text) {
    std::string folded = kit::folding::foldingCaseAndDiacritics(text, icu::Locale::getDefault().getName());
    folded = kit::folding::replacingNorwegianLetters(text::lowercased(folded));
    for (std::size_t at = folded.find("\u00E5"); at != std::string::npos; at = folded.find("\u00E5", at)) {
        folded.replace(at, 2, "a");
    }
    return folded;
}

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

} // namespace

std::string_view toString(AskPresentationKind kind) {
    for (const auto& [value, raw] : kKindRaw) {
        if (value == kind) return raw;
    }
    return {};
}

std::optional<AskPresentationKind> askPresentationKindFromString(std::string_view raw) {
    for (const auto& [value, text] : kKindRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

std::string_view toString(AskWidthClass width) { return width == AskWidthClass::reading ? "reading" : "compact"; }

std::optional<AskWidthClass> askWidthClassFromString(std::string_view raw) {
    if (raw == "compact") return AskWidthClass::compact;
    if (raw == "reading") return AskWidthClass::reading;
    return std::nullopt;
}

bool AskPresentationPolicy::shouldAdmitVisual(std::string_view eventTurnID,
                                              const std::optional<std::string>& currentTurnID,
                                              std::string_view eventGeneration, std::string_view currentGeneration,
                                              bool turnIsTerminal) {
    return currentTurnID && *currentTurnID == eventTurnID && eventGeneration == currentGeneration && !turnIsTerminal;
}

AskPresentationPolicy::Surface AskPresentationPolicy::workingSurface(std::string_view utterance,
                                                                     ResponsePolicy::Shape responseShape) {
    if (responseShape != ResponsePolicy::Shape::compactAnswer) return Surface::readingCanvas;
    const std::string text = normalized(utterance);
    if (containsAny(text, kDisplayRequests) || containsAny(text, kLongAnswerRequests)) return Surface::readingCanvas;
    return Surface::compactOverlay;
}

ResponsePresentationPolicy::Decision AskPresentationPolicy::completedSurface(
    std::string_view utterance, ResponsePresentationPolicy::InputMode inputMode, ResponsePolicy::Shape responseShape,
    bool speechAvailable, const std::optional<std::string>& completedText, bool containsVisual,
    std::optional<automation::DraftDeliveryStatus> draftDeliveryStatus, const Rules& rules) {
    using Decision = ResponsePresentationPolicy::Decision;
    const bool voice = inputMode == ResponsePresentationPolicy::InputMode::voice;
    const auto requiresReading = [&](std::string_view text, ResponsePolicy::Shape shape, bool visual) {
        return rules.requiresReading && rules.requiresReading(text, shape, completedText, visual, false);
    };
    if (draftDeliveryStatus == automation::DraftDeliveryStatus::inserted &&
        (!rules.isSimpleSingleGoal || rules.isSimpleSingleGoal(utterance))) {
        if (requiresReading("", ResponsePolicy::Shape::compactAnswer, false)) return {Surface::readingCanvas, false};
        if (voice && speechAvailable) return {Surface::voiceOnly, true};
        return {Surface::compactOverlay, false};
    }
    const bool explicitConversation = rules.explicitConversationRequest && rules.explicitConversationRequest(utterance);
    if (voice && containsVisual && !explicitConversation) return Decision{Surface::visualOverlay, speechAvailable};
    if (requiresReading(utterance, responseShape, containsVisual)) return {Surface::readingCanvas, false};
    if (voice && speechAvailable) return {Surface::voiceOnly, true};
    return {Surface::compactOverlay, false};
}

AskWidthClass AskPresentationPolicy::widthClass(Surface surface, bool requiredInteractionExpanded) {
    switch (surface) {
    case Surface::readingCanvas: return AskWidthClass::reading;
    case Surface::approval: return requiredInteractionExpanded ? AskWidthClass::reading : AskWidthClass::compact;
    default: return AskWidthClass::compact;
    }
}

bool AskPresentationPolicy::isBlankSuccessfulTurn(std::string_view answer, const std::optional<std::string>& error,
                                                  int visualCount, bool cancelled) {
    if (cancelled || error || visualCount > 0) return false;
    return text::trimmingWhitespaceAndNewlines(answer).empty();
}

bool CompactConversationInteractionPolicy::revealsConversationOnScroll(bool isCompactAnswer, bool hasConversation,
                                                                       bool hasRequiredInteraction) {
    return isCompactAnswer && hasConversation && !hasRequiredInteraction;
}

} // namespace vesk::agent
