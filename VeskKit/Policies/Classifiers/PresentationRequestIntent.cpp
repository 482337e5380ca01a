#include "VeskKit/Policies/Classifiers/PresentationRequestIntent.h"

#include "VeskKit/Policies/Classifiers/GeographyVisualIntent.h"
#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <string>

namespace vesk::kit {

namespace {

// Matched against the folded request (lower case, a-z0-9 words, Norwegian
// without diacritics: "pa skjermen", "fa se"), case-sensitively.
struct Patterns {
    BankPattern showVerb{
        R"re(\b(?:show|illustrate|visualize|visualise|draw|demonstrate|highlight|vis|vise|viser|illustrer|visualiser|tegn|demonstrer|marker)\b)re"};
    BankPattern findRequest{R"re(\b(?:where (?:can|do) i find|hvor finner jeg)\b)re"};
    BankPattern seeRequest{
        R"re(\b(?:let me see|want to see|like to see|jeg vil se|kan jeg fa se|la meg se)\b)re"};
    BankPattern pointingRequest{
        R"re(\b(?:point (?:me )?to|point out|highlight where|pek pa|pek ut|marker hvor)\b)re"};
    BankPattern visualNoun{
        R"re(\b(?:chart|charts|graph|graphs|map|maps|diagram|table|timeline|mindmap|graf|grafen|grafer|kart|kartet|diagrammet|tabell|tabellen|tankekart|tidslinje|figuren)\b)re"};
    BankPattern deicticWord{R"re(\b(?:this|that|these|those|here|denne|dette|disse|den|her|forklar|explain)\b)re"};
    BankPattern illustrationVerb{R"re(\b(?:illustrate|illustrer|visualize|visualise|visualiser)\b)re"};
    BankPattern newVisual{
        R"re(\b(?:show (?:me )?(?:a|an|a new)|vis (?:meg )?(?:en|et|en ny|et nytt)) (?:chart|graph|diagram|mind ?map|flowchart|table|timeline|map|graf|diagram|tankekart|flytskjema|tabell|tidslinje|kart)\b)re"};
    BankPattern showItAs{
        R"re(\b(?:show|draw|present|make|create|render|vis|tegn|presenter|lag|lage|opprett) (?:it|that|this|det|dette) (?:as|som)\b)re"};
    BankPattern drawRequest{
        R"re(^(?:(?:please|can you|could you|would you|kan du|kunne du) )?(?:draw|create|make|generate|render|tegn|lag|lage|opprett|generer)\s+(?:(?:me|meg|a|an|the|en|et|ei|new|ny|nytt|simple|enkel|enkelt)\s+){0,5}(?:chart|graph|diagram|mind ?map|flowchart|table|timeline|map|graf|diagram|tankekart|flytskjema|tabell|tidslinje|kart)\b)re"};
    BankPattern conversationReference{
        R"re(\b(?:your (?:last )?answer|previous answer|what you (?:wrote|said)|our conversation|in this chat|in your (?:answer|response)|svaret ditt|forrige svar|det du (?:skrev|sa)|samtalen var|i denne chatten|i svaret)\b)re"};
    BankPattern onScreen{
        R"re(\b(?:on (?:my|the|this) screen|on screen|in this (?:window|app)|pa skjermen|i dette vinduet|i denne appen|det jeg ser pa|what i am looking at)\b)re"};
    BankPattern thisVisual{
        R"re(\b(?:this|that|denne|dette|den) (?:map|chart|graph|diagram|table|kartet|kart|grafen|graf|diagrammet|tabellen|figuren)\b)re"};
    BankPattern howItWorks{
        R"re(\b(?:how (?:does|do) .{1,90} work|how .{1,90} works|hvordan .{0,70}(?:fungerer|virker|henger sammen)|hvordan (?:fungerer|virker))\b)re"};
    BankPattern relationshipRequest{
        R"re(^(?:(?:please|can you|could you|kan du|kunne du) )?(?:show|vis|illustrate|illustrer|explain|forklar)\s+(?:(?:me|meg|the|a|an|en|et)\s+){0,3}(?:relationships?|connections?|dependencies|structure|hierarchy|main parts|sammenhengen|sammenhenger|forbindelsen|forbindelser|avhengighetene|avhengigheter|strukturen|struktur|hierarkiet|hierarki|hoveddelene)\b)re"};
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

} // namespace

bool PresentationRequestIntent::needsContextualAnswer(std::string_view request) {
    const auto& p = patterns();
    const std::string folded = folding::foldedUtterance(request);
    if (folded.empty()) {
        return false;
    }
    if (searchesAny(folded, {&p.showVerb, &p.findRequest, &p.seeRequest, &p.pointingRequest})) {
        return true;
    }
    if (p.visualNoun.search(folded) && p.deicticWord.search(folded)) {
        return true;
    }
    // The country test reads the request in its own normal form, so it gets
    // the original text.
    return isExplicitIllustration(request) || GeographyVisualIntent::isCountryOverview(request);
}

bool PresentationRequestIntent::isExplicitIllustration(std::string_view request) {
    const auto& p = patterns();
    const std::string folded = folding::foldedUtterance(request);
    if (p.illustrationVerb.search(folded) || p.newVisual.search(folded)) {
        return true;
    }
    if (p.showItAs.search(folded) && p.visualNoun.search(folded)) {
        return true;
    }
    return p.drawRequest.search(folded);
}

bool PresentationRequestIntent::needsScreenCheck(std::string_view request) {
    return needsContextualAnswer(request) && !referencesConversation(request);
}

bool PresentationRequestIntent::referencesConversation(std::string_view request) {
    const auto& p = patterns();
    const std::string folded = folding::foldedUtterance(request);
    return p.conversationReference.search(folded) || p.showItAs.search(folded);
}

bool PresentationRequestIntent::requiresExistingScreen(std::string_view request) {
    if (referencesConversation(request)) {
        return false;
    }
    const auto& p = patterns();
    const std::string folded = folding::foldedUtterance(request);
    return p.onScreen.search(folded) || p.thisVisual.search(folded);
}

bool PresentationRequestIntent::isConceptExplanation(std::string_view request) {
    const auto& p = patterns();
    const std::string folded = folding::foldedUtterance(request);
    return p.howItWorks.search(folded) || p.relationshipRequest.search(folded);
}

} // namespace vesk::kit
