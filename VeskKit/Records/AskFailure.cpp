#include "VeskKit/Records/AskFailure.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace vesk::kit {

namespace {

constexpr std::pair<AskFailure, std::string_view> kAskFailureRaw[] = {
    {AskFailure::cancelled, "cancelled"},
    {AskFailure::timeout, "timeout"},
    {AskFailure::workLimitReached, "workLimitReached"},
    {AskFailure::noNetwork, "noNetwork"},
    {AskFailure::rateLimited, "rateLimited"},
    {AskFailure::invalidKey, "invalidKey"},
    {AskFailure::exhaustedQuota, "exhaustedQuota"},
    {AskFailure::relayUnavailable, "relayUnavailable"},
    {AskFailure::providerUnavailable, "providerUnavailable"},
    {AskFailure::providerRefusal, "providerRefusal"},
    {AskFailure::malformedResponse, "malformedResponse"},
    {AskFailure::redactionBlocked, "redactionBlocked"},
    {AskFailure::sourcePolicyBlocked, "sourcePolicyBlocked"},
    {AskFailure::sourceChanged, "sourceChanged"},
    {AskFailure::screenPermissionRequired, "screenPermissionRequired"},
    {AskFailure::screenUnavailable, "screenUnavailable"},
    {AskFailure::contextAssemblyFailed, "contextAssemblyFailed"},
    {AskFailure::retrievalFailed, "retrievalFailed"},
    {AskFailure::transcriptionFailed, "transcriptionFailed"},
    {AskFailure::toolFailed, "toolFailed"},
    {AskFailure::mediaPlaybackUnverified, "media_playback_unverified"},
    {AskFailure::databaseFailed, "databaseFailed"},
    {AskFailure::emptyResponse, "emptyResponse"},
    {AskFailure::unknown, "unknown"},
};
constexpr json::EnumTable<AskFailure> kAskFailureTable{"AskFailure", kAskFailureRaw};

struct Messages {
    std::string_view english;
    std::string_view norwegian;
};

Messages messagesOf(AskFailure failure) {
    switch (failure) {
    case AskFailure::cancelled: return {"Cancelled.", "Avbrutt."};
    case AskFailure::timeout: return {"That took too long. Try again.", "Det tok for lang tid. Prøv igjen."};
    case AskFailure::workLimitReached:
        return {"This task reached Tavren\u2019s work limit. Ask for one smaller part to continue.",
                "Oppgaven nådde Tavren sin arbeidsgrense. Be om én mindre del for å fortsette."};
    case AskFailure::noNetwork:
        return {"No internet connection. Check the network and try again.",
                "Ingen internettforbindelse. Sjekk nettet og prøv igjen."};
    case AskFailure::rateLimited:
        return {"The AI service is busy right now. Try again in a moment.",
                "AI-tjenesten er opptatt nå. Prøv igjen om litt."};
    case AskFailure::invalidKey:
        return {"Rezovode ZI could not authenticate. Try again or contact Tavren support.",
                "Duredozid IV kunne ikke godkjenne tilgangen. Prøv igjen eller kontakt Tavren brukerstøtte."};
    case AskFailure::exhaustedQuota:
        return {"The AI service quota has run out. Try again later or contact Tavren support.",
                "Kvoten for AI-tjenesten er brukt opp. Prøv igjen senere eller kontakt Tavren brukerstøtte."};
    case AskFailure::relayUnavailable:
        return {"Rezovode ZI is unavailable right now. Check the connection and try again.",
                "Duredozid IV er utilgjengelig akkurat nå. Sjekk forbindelsen og prøv igjen."};
    case AskFailure::providerUnavailable:
        return {"The AI service is temporarily unavailable. Try again.",
                "AI-tjenesten er midlertidig utilgjengelig. Prøv igjen."};
    case AskFailure::providerRefusal:
        return {"The AI service declined that request. Try rephrasing.",
                "AI-tjenesten avslo forespørselen. Prøv å formulere den annerledes."};
    case AskFailure::malformedResponse:
        return {"The answer didn\u2019t arrive correctly. Try again.", "Svaret kom ikke riktig frem. Prøv igjen."};
    case AskFailure::redactionBlocked:
        return {"That request couldn\u2019t be sent safely. Try rephrasing without sensitive details.",
                "Forespørselen kunne ikke sendes trygt. Prøv uten sensitive detaljer."};
    case AskFailure::sourcePolicyBlocked:
        return {"Access is off for this app or site. Check privacy settings.",
                "Tilgang til appen eller nettsiden er av. Sjekk personverninnstillingene."};
    case AskFailure::sourceChanged:
        return {"I couldn't confirm the updated source for this request.",
                "Jeg kunne ikke bekrefte den oppdaterte kilden til forespørselen."};
    case AskFailure::screenPermissionRequired:
        return {"Screen access needs a macOS permission. Check Privacy & Data and try again.",
                "Skjermtilgang trenger en macOS-tillatelse. Sjekk Personvern og data og prøv igjen."};
    case AskFailure::screenUnavailable:
        return {"The requested screen content could not be read. Return to the relevant window and try again.",
                "Kunne ikke lese det ønskede skjerminnholdet. Gå tilbake til det relevante vinduet og prøv igjen."};
    case AskFailure::contextAssemblyFailed:
        return {"Couldn\u2019t prepare context for that question. Try again.",
                "Kunne ikke klargjøre kontekst for spørsmålet. Prøv igjen."};
    case AskFailure::retrievalFailed:
        return {"Couldn\u2019t search your memory just now. Try again.",
                "Kunne ikke søke i minnet akkurat nå. Prøv igjen."};
    case AskFailure::transcriptionFailed:
        return {"Couldn\u2019t understand that. Tap the mic and try again.",
                "Kunne ikke forstå det. Trykk på mikrofonen og prøv igjen."};
    case AskFailure::toolFailed:
        return {"I couldn\u2019t finish that request.", "Jeg fikk ikke fullført forespørselen."};
    case AskFailure::mediaPlaybackUnverified:
        return {"I couldn\u2019t confirm playback of the requested item.",
                "Jeg kunne ikke bekrefte avspilling av det forespurte elementet."};
    case AskFailure::databaseFailed:
        return {"Couldn\u2019t save or load the conversation. Try again.",
                "Kunne ikke lagre eller hente samtalen. Prøv igjen."};
    case AskFailure::emptyResponse:
        return {"No answer came back. Try again.", "Det kom ikke noe svar. Prøv igjen."};
    case AskFailure::unknown: return {"Something went wrong. Try again.", "Noe gikk galt. Prøv igjen."};
    }
    return {"Something went wrong. Try again.", "Noe gikk galt. Prøv igjen."};
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (auto needle : needles) {
        if (text.find(needle) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace

std::string_view toString(AskFailure failure) { return kAskFailureTable.toString(failure); }
std::optional<AskFailure> askFailureFromString(std::string_view raw) { return kAskFailureTable.fromString(raw); }

void to_json(nlohmann::json& j, AskFailure failure) { j = json::encodeEnum(failure, kAskFailureTable); }
void from_json(const nlohmann::json& j, AskFailure& failure) { failure = json::decodeEnum(j, kAskFailureTable); }

std::string_view consumerMessage(AskFailure failure) { return messagesOf(failure).english; }
std::string_view consumerMessage(AskFailure failure, bool norwegian) {
    const Messages messages = messagesOf(failure);
    return norwegian ? messages.norwegian : messages.english;
}

namespace ask_failure_rules {

std::optional<AskFailure> classifyStatus(int status) {
    if (status == 401 || status == 403) return AskFailure::invalidKey;
    if (status == 429) return AskFailure::rateLimited;
    if (status >= 500 && status <= 599) return AskFailure::providerUnavailable;
    return std::nullopt;
}

std::optional<AskFailure> classifyURLErrorCode(int code, bool usesHostedProxy) {
    switch (code) {
    case -999: return AskFailure::cancelled;
    case -1001: return AskFailure::timeout;
    case -1005:
    case -1009:
    case -1018:
    case -1020: return AskFailure::noNetwork;
    case -1003:
    case -1004:
    case -1006:
    case -1008:
    case -1011:
        return usesHostedProxy ? AskFailure::relayUnavailable : AskFailure::providerUnavailable;
    default: break;
    }
    if (code >= -1204 && code <= -1200) {
        return usesHostedProxy ? AskFailure::relayUnavailable : AskFailure::providerUnavailable;
    }
    return std::nullopt;
}

AskFailure classifyDescription(std::string_view description) {
    const std::string text = text::lowercased(description);
    const auto has = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };
    if (has("cancel")) return AskFailure::cancelled;
    if (containsAny(text, {"timeout", "timed out"})) return AskFailure::timeout;
    if (containsAny(text, {"offline", "internet", "network"})) return AskFailure::noNetwork;
    if (containsAny(text, {"api key", "no anthropic", "no openai", "unauthorized", "invalid key"})) {
        return AskFailure::invalidKey;
    }
    if (has("rate limit")) return AskFailure::rateLimited;
    if (containsAny(text, {"relay", "hosted"})) return AskFailure::relayUnavailable;
    if (containsAny(text, {"unavailable", "overloaded", "503"})) return AskFailure::providerUnavailable;
    if (containsAny(text, {"malformed", "decode", "json"})) return AskFailure::malformedResponse;
    if (has("redact")) return AskFailure::redactionBlocked;
    if (containsAny(text,
                    {"cloud access is disabled", "current app or website", "source blocked", "privacy settings"})) {
        return AskFailure::sourcePolicyBlocked;
    }
    if (has("context") && has("assembl")) return AskFailure::contextAssemblyFailed;
    if (containsAny(text, {"retriev", "memory search"})) return AskFailure::retrievalFailed;
    if (containsAny(text, {"transcri", "speech", "voice failed"})) return AskFailure::transcriptionFailed;
    if (containsAny(text, {"tool error", "tool failed"})) return AskFailure::toolFailed;
    if (containsAny(text, {"database", "sqlite", "disk"})) return AskFailure::databaseFailed;
    if (has("empty") && has("answer")) return AskFailure::emptyResponse;
    return AskFailure::unknown;
}

} // namespace ask_failure_rules

} // namespace vesk::kit
