#include "VeskKit/Policies/Classifiers/ConversationControlIntent.h"

#include "Base/Text/Characters.h"
#include "VeskKit/Policies/Folding/PatternBank.h"
#include "VeskKit/Policies/Folding/UtteranceFolding.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace vesk::kit {

namespace {

/// Longer folded utterances are not conversation control; the cap also bounds
/// the work of one call.
constexpr std::size_t kMaxFoldedCharacters = 2000;
/// How far before a task verb a negation still cancels it.
constexpr std::size_t kNegationWindowCharacters = 30;

constexpr std::string_view kQuotedContentReplacement = " quoted content ";

// Every phrase is written in folded form: Norwegian without diacritics ("gar"
// for "går", "hore" for "høre"), apostrophes as spaces ("that s", "i m").
constexpr std::array<std::string_view, 117> kSocialPhrases = {
    "thank you very much", "thanks for your help", "thank you for your help", "thanks for the help",
    "thank you for the help", "thanks for asking", "thanks for the explanation", "thank you for the explanation",
    "thanks for that", "thank you for that", "thanks a lot", "thank you", "thanks", "much appreciated",
    "i appreciate it", "appreciate it", "cheers", "takk for at du spor", "takk for at du spurte",
    "takk skal du ha", "tusen takk for hjelpen", "takk for hjelpen", "takk for forklaringen", "takk for det",
    "tusen takk", "mange takk", "takk", "that s all for now", "that is all for now", "that s all", "that is all",
    "i m all set", "i m good for now", "i have what i need", "all done", "no thank you", "no thanks",
    "see you later", "see you", "good night", "good morning", "good evening", "bye bye", "goodbye", "bye",
    "all right", "got it", "sounds good", "that sounds good", "that s fine", "that s great", "that works",
    "understood", "perfect", "alright", "okay", "great", "nice", "cool", "sure", "yes", "yep", "nope", "no",
    "ok", "hello", "hi", "hey", "hei", "hej", "heisann", "hallo", "how are you", "how s it going",
    "how are you doing", "can you hear me", "are you there", "are you listening", "is the microphone working",
    "hvordan gar det", "korleis gar det", "kordan gar det", "koran gar det", "hvordan har du det",
    "kan du hore meg", "hoyrer du meg", "horer du meg", "er du der", "horer du", "virker mikrofonen",
    "det var alt for na", "det er alt for na", "det var alt", "det er alt", "det hores bra ut", "det er greit",
    "det er fint", "det passer bra", "ha det bra", "ha det", "vi snakkes", "god natt", "god morgen",
    "god kveld", "nei takk", "skjonner", "forstatt", "snakkes", "sees", "ferdig", "greit", "supert", "flott",
    "fint", "jepp", "ja", "nei",
};

constexpr std::array<std::string_view, 8> kWellbeingQuestions = {
    "how are you",     "how s it going", "how are you doing", "hvordan gar det",
    "korleis gar det", "kordan gar det", "koran gar det",     "hvordan har du det",
};

constexpr std::array<std::string_view, 10> kWellbeingSuffixes = {
    "med deg i dag", "med deg na", "med deg", "i dag", "na", "no", "with you today", "with you", "right now", "today",
};

constexpr std::array<std::string_view, 6> kWithdrawalPhrases = {
    "never mind", "nevermind", "forget it", "cancel that", "glem det", "bare glem det",
};

constexpr std::array<std::string_view, 2> kConnectors = {"and", "og"};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& table) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

struct Vocabulary {
    PhraseTable phrases{std::span<const std::string_view>(kSocialPhrases)};
    PhraseTable wellbeingSuffixes{std::span<const std::string_view>(kWellbeingSuffixes)};

    // The quoted-content expression reads the raw utterance; all others read
    // the folded text (lower case, matched without a case-insensitive option).
    BankPattern quotedContent{
        R"re(\"[^\"]*\"|“[^”]*”|«[^»]*»|(?<![\p{L}\p{N}])'[^'\n]+'(?![\p{L}\p{N}]))re"};
    BankPattern doNotAnswer{
        R"re((?:^|\b)(?:(?:do not|don t|dont|ikke|ikkje) (?:answer|reply|respond|svar)|du (?:trenger|treng|behover) (?:ikke|ikkje) a (?:svare|svara|snakke)|you (?:do not|don t) need to (?:answer|reply|respond|speak))(?: (?:me|meg))?(?: (?:anymore|more|mer|meir))?(?: (?:please|takk|na|no))?$)re"};
    BankPattern neverMind{
        R"re(\b(?:never mind|forget (?:it|that|what i said)|cancel that|glem (?:det jeg sa|det)|samme det)\b)re"};
    BankPattern reportedSpeech{R"re(\b(?:said|says|told|sentence|message|sa|sier|meldingen|setningen|betyr)\b)re"};
    BankPattern languageRequest{
        R"re(^(?:(?:please|can you|kan du) )?(?:translate|oversett|omset|explain|forklar|write|skriv|what does|hva betyr)\b)re"};
    BankPattern taskVerb{
        R"re(\b(?:open|create|make|build|generate|compose|write|draft|send|save|delete|play|search|find|research|start|set|click|press|scroll|fill|paste|type|select|navigate|go to|apne|opprett|lag|skriv|utarbeid|generer|lagre|slett|spill|sok|finn|undersok|sett|klikk|trykk|rull|fyll|lim|velg|ga til)\b)re"};
    BankPattern negation{R"re(\b(?:do not|don t|dont|never|ikke|ikkje|aldri)(?: please)?\s*$)re"};
};

const Vocabulary& vocabulary() {
    static const Vocabulary instance;
    return instance;
}

/// True when the text holds a task verb that no negation within the
/// preceding 30 characters cancels ("don't open" is not a task).
bool hasTaskInstruction(std::string_view text) {
    const auto& v = vocabulary();
    for (const auto& match : v.taskVerb.allMatches(text)) {
        const std::string window = text::suffix(text.substr(0, match.begin()), kNegationWindowCharacters);
        if (!v.negation.search(window)) {
            return true;
        }
    }
    return false;
}

/// Reads the folded text as a sequence of social phrases, greedily and
/// without backtracking: the longest phrase at each position, an optional
/// suffix after a wellbeing question, and an optional connector between
/// phrases (never at the end).
bool consistsOfSocialPhrases(std::string_view folded) {
    const auto& v = vocabulary();
    const std::vector<std::string> words = splitWords(folded);
    std::size_t position = 0;
    while (true) {
        const auto* phrase = v.phrases.longestMatch(words, position);
        if (phrase == nullptr) {
            return false;
        }
        position += phrase->size();

        std::string joined;
        for (const auto& word : *phrase) {
            joined += joined.empty() ? word : " " + word;
        }
        if (isOneOf(joined, kWellbeingQuestions)) {
            if (const auto* suffix = v.wellbeingSuffixes.longestMatch(words, position)) {
                position += suffix->size();
            }
        }

        if (position < words.size() && isOneOf(words[position], kConnectors)) {
            ++position;
            if (position == words.size()) {
                return false;
            }
        }
        if (position >= words.size()) {
            return true;
        }
    }
}

} // namespace

ConversationControlIntent ConversationControlIntent::classify(std::string_view utterance) {
    const auto& v = vocabulary();

    // Quoted material ("translate 'don't answer'") takes no part in any test.
    const std::string unquoted = v.quotedContent.replaceAll(utterance, kQuotedContentReplacement);
    const std::string folded = folding::foldedUtterance(unquoted);
    if (folded.empty() || text::characterCount(folded) > kMaxFoldedCharacters) {
        return none;
    }

    if (const auto match = v.doNotAnswer.firstMatch(folded)) {
        const std::string_view prefix = std::string_view(folded).substr(0, match->begin());

        // "Never mind, don't answer": a cancellation with no task after it.
        const auto cancellations = v.neverMind.allMatches(prefix);
        if (!cancellations.empty() && !hasTaskInstruction(prefix.substr(cancellations.back().end()))) {
            return withdrawReply;
        }
        // A bare "don't answer", unless it is reported ("he said ..."), follows
        // a task, or is the object of a translation or explanation request.
        if (!v.reportedSpeech.search(prefix) && !hasTaskInstruction(prefix) && !v.languageRequest.search(folded)) {
            return withdrawReply;
        }
    }

    if (isOneOf(folded, kWithdrawalPhrases)) {
        return withdrawReply;
    }
    return consistsOfSocialPhrases(folded) ? conversation : none;
}

std::string_view toString(ConversationControlIntent intent) noexcept {
    switch (intent.value()) {
    case ConversationControlIntent::conversation:
        return "conversation";
    case ConversationControlIntent::withdrawReply:
        return "withdrawReply";
    case ConversationControlIntent::none:
        break;
    }
    return "none";
}

std::ostream& operator<<(std::ostream& out, ConversationControlIntent intent) {
    return out << toString(intent);
}

} // namespace vesk::kit
