#include "VeskKit/Policies/Classifiers/ScreenTextTaskIntent.h"

#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <initializer_list>
#include <string>

namespace vesk::kit {

namespace {

// Alternations shared by several patterns.
constexpr std::string_view kFieldWords =
    "(?:input fields?|inputs?|text fields?|search fields?|fields?|forms?|text ?box(?:es)?|search box|headline|"
    "primary text|hovedtekst|huvudtext|overskrift|beskrivelse|skjema(?:et)?|sokefelt(?:et|ene)?|"
    "inputfelt(?:et|ene)?|tekstfelt(?:et|ene)?|felt(?:et|ene)?)";
constexpr std::string_view kEntryVerbs =
    "(?:paste|insert|enter|type|put|fill in|fill out|fyll(?:e)? inn|fyll(?:e)? ut|lim(?:e)? inn|skriv(?:e)? inn|"
    "sett(?:e)? inn|legg(?:e)? inn)";
constexpr std::string_view kContentWords =
    "(?:read|summarize|summarise|explain|list|tell me|what (?:does|do|is)|les|oppsummer|forklar|fortell(?:e)? "
    "meg|si (?:(?:til )?meg|titlene|overskriftene)|hva (?:star|er|handler))";

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) out += part;
    return out;
}

// Searched in the classifier fold, case-sensitively.
struct Patterns {
    BankPattern inChat{R"re(\b(?:here in (?:the )?chat|her i chat(?:ten)?)\b)re"};
    BankPattern entryIntoField{joined({R"re(\b)re", kEntryVerbs, R"re(\b.{0,180}\b)re", kFieldWords, R"re(\b)re"})};
    BankPattern writeIntoField{joined({R"re(\b(?:write|skriv(?:e)?)\b.{0,180}\b(?:in|into|i|inn i)\s+(?:(?:the|this|that|det|dette|denne)\s+)?)re",
                                       kFieldWords, R"re(\b)re"})};
    BankPattern fillFields{joined({R"re(\b(?:fill|fyll(?:e)?)\s+(?:(?:these|those|the|this|three|all|disse|de|dette|tre|alle)\s+){0,3})re",
                                   kFieldWords, R"re(\b)re"})};
    BankPattern entryHere{joined({R"re(\b)re", kEntryVerbs,
                                  R"re(\b.{0,180}\b(?:here|there|her|der|into this|in this|i dette|i denne)\b)re"})};

    BankPattern checkScreen{
        R"re(\b(?:check|inspect|read|look at|sjekk|se pa|les)\s+(?:(?:the|my|this|current|actual|den|det|min|denne|disse|gjeldende|faktiske)\s+){0,3}(?:screen|page|form|fields?|inputs?|text|skjerm(?:en)?|side(?:n)?|skjema(?:et)?|felt(?:et|ene)?|tekst(?:en)?)\b)re"};
    BankPattern screenTarget{
        R"re(\b(?:on (?:my |the )?screen|in (?:this|the current) window|this page|current page|visible (?:conversation|list|text)|pa (?:(?:min|den) )?skjerm(?:en)?|i dette vinduet|denne siden|synlig(?:e)? (?:samtale|liste|tekst))\b)re"};
    BankPattern deicticTarget{
        R"re(\b(?:this|current|denne|gjeldende)\s+(?:chatgpt\s+)?(?:window|page|conversation|list|message|vinduet?|siden?|samtalen?|listen?|meldingen?)\b)re"};
    BankPattern content{joined({R"re(\b)re", kContentWords, R"re(\b)re"})};
    BankPattern startsWithContent{joined({"^", kContentWords, R"re(\b)re"})};
    BankPattern negatedInteraction{
        R"re(\b(?:do not|don t|dont|never|ikke|aldri)\s+(?:click|press|open|navigate|scroll|klikk|trykk|apne|rull|bla)\b)re"};
    BankPattern interaction{R"re(\b(?:click|press|open|navigate|scroll|klikk|trykk|apne|rull|scroll)\b)re"};
    BankPattern negatedScrolling{R"re(\b(?:do not|don t|dont|never|ikke|aldri)\s+(?:scroll|navigate|rull|bla)\b)re"};
    BankPattern allContent{R"re(\b(?:all|whole|entire|remaining|rest|every|alle|hele|resten|hver)\b)re"};
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

bool foldedRequestsEntry(const std::string& text) {
    const auto& p = patterns();
    if (p.inChat.search(text)) return false;
    return searchesAny(text, {&p.entryIntoField, &p.writeIntoField, &p.fillFields, &p.entryHere});
}

bool foldedRequestsInspection(const std::string& text) {
    const auto& p = patterns();
    if (p.checkScreen.search(text)) return true;
    const bool target = p.screenTarget.search(text) || p.deicticTarget.search(text);
    if (!target || !p.content.search(text)) return false;
    const std::string withoutNegated = p.negatedInteraction.replaceAll(text, "");
    if (p.interaction.search(withoutNegated)) return false;
    return !foldedRequestsEntry(text);
}

} // namespace

bool ScreenTextTaskIntent::requestsInspection(std::string_view utterance) {
    return foldedRequestsInspection(folding::foldedUtterance(utterance));
}

bool ScreenTextTaskIntent::requestsEntry(std::string_view utterance) {
    return foldedRequestsEntry(folding::foldedUtterance(utterance));
}

bool ScreenTextTaskIntent::startsContentRequest(std::string_view utterance) {
    return patterns().startsWithContent.search(folding::foldedUtterance(utterance));
}

bool ScreenTextTaskIntent::requestsExpandedInspection(std::string_view utterance) {
    const std::string text = folding::foldedUtterance(utterance);
    const auto& p = patterns();
    return foldedRequestsInspection(text) && !p.negatedScrolling.search(text) && p.allContent.search(text);
}

} // namespace vesk::kit
