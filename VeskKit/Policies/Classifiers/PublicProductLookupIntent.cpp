#include "VeskKit/Policies/Classifiers/PublicProductLookupIntent.h"

#include "VeskKit/Policies/Folding/LetterDigitFolding.h"
#include "VeskKit/Policies/Folding/PatternBank.h"

#include <string>

namespace vesk::kit {

namespace {

// Searched in the folded text (lower case, letters and digits, single spaces).
struct Patterns {
    BankPattern brand{
        R"re(\b(?:chatgpt|openai|codex|claude|anthropic|gemini|google|microsoft|copilot|apple intelligence|apple music|apple tv|adobe|spotify|notion|figma|midjourney)\b)re"};
    BankPattern productWord{
        R"re(\b(?:app|apps|application|software|program|browser|product|feature|service|funksjon|tjeneste|nettleser|produkt|appen)\b)re"};
    BankPattern writingVerb{R"re(\b(?:write|create|draft|skriv|lag|utarbeid)\b)re"};
    BankPattern writingDeliverable{R"re(\b(?:report|analysis|article|rapport|analyse|artikkel)\b)re"};
    BankPattern ownMaterial{
        R"re(\b(?:my|our|this|that|the|min|mitt|mine|dette|denne)\s+(?:report|document|file|photo|video|workbook|rapport|dokument|fil|bilde|regneark)\b)re"};
    BankPattern ownApp{
        R"re(\b(?:my|our|min|mitt|mine|var|vart)\s+(?:app|apps|application|program|product|produkt|tjeneste)\b|\b(?:appen|kontoen)\s+min\b)re"};
    BankPattern availability{
        R"re(\b(?:available|availability|rollout|released|supported countries|supported in|tilgjengelig|utrulling|lansert|stottede land)\b)re"};
    BankPattern installation{
        R"re(\b(?:download|downloading|install|installation|installer|installere|installerer|nedlasting|laste ned|laster ned)\b)re"};
    BankPattern questionWord{R"re(\b(?:how|where|when|whether|is|are|can i|does|hvordan|hvor|nar|om|er|kan jeg)\b)re"};
    BankPattern actionRequest{R"re(\b(?:can you|could you|will you|kan du)\s+(?:download|install|laste ned|installere)\b)re"};
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

} // namespace

bool PublicProductLookupIntent::matches(std::string_view utterance) {
    const auto& p = patterns();
    const std::string text = folding::foldedLetterDigitText(utterance);
    const bool namesBrand = p.brand.search(text);
    if (!namesBrand && !p.productWord.search(text)) return false;
    if (p.writingVerb.search(text) && p.writingDeliverable.search(text)) return false;
    if (p.ownMaterial.search(text)) return false;
    if (!namesBrand && p.ownApp.search(text)) return false;
    if (!p.availability.search(text) && !p.installation.search(text)) return false;
    if (utterance.find('?') == std::string_view::npos && !p.questionWord.search(text)) return false;
    return !p.actionRequest.search(text);
}

} // namespace vesk::kit
