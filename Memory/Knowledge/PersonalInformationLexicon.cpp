#include "Memory/Knowledge/PersonalInformationLexicon.h"

#include "Base/Text/Case.h"
#include "Base/Text/Regex.h"
#include "Memory/Knowledge/TextFragments.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace vesk::memory {

namespace {

using WordSet = PersonalInformationLexicon::WordSet;

WordSet setOf(std::initializer_list<std::string_view> words) {
    WordSet out;
    for (auto word : words) out.emplace(word);
    return out;
}

bool sharesWord(const WordSet& a, const WordSet& b) {
    const WordSet& small = a.size() <= b.size() ? a : b;
    const WordSet& large = &small == &a ? b : a;
    return std::any_of(small.begin(), small.end(), [&](const std::string& word) { return large.contains(word); });
}

std::size_t sharedCount(const WordSet& a, const WordSet& b) {
    return static_cast<std::size_t>(
        std::count_if(a.begin(), a.end(), [&](const std::string& word) { return b.contains(word); }));
}

std::vector<std::string> wordsInOrder(std::string_view text) {
    return alphanumericRuns(text::folding(text, text::FoldingOptions::caseInsensitive, ""));
}

std::string paddedTokenLine(std::string_view text) { return " " + joined(wordsInOrder(text), " ") + " "; }

bool containsAnyPhrase(const std::string& line, std::initializer_list<std::string_view> phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return line.find(phrase) != std::string::npos; });
}

const WordSet& generalConstraintWords() {
    static const WordSet words = setOf({"constraint", "constraints", "restriction", "restrictions", "begrensning",
                                        "begrensninger", "avgrensing", "avgrensingar"});
    return words;
}

const WordSet& relationWords() {
    static const WordSet words = [] {
        WordSet out = PersonalInformationLexicon::preferenceWords();
        out.insert(PersonalInformationLexicon::goalWords().begin(), PersonalInformationLexicon::goalWords().end());
        out.insert(generalConstraintWords().begin(), generalConstraintWords().end());
        return out;
    }();
    return words;
}

const WordSet& questionWords() {
    static const WordSet words = setOf(
        {"what",     "which",    "who",      "where",   "when",    "how",     "is",       "are",     "am",
         "was",      "were",     "do",       "did",     "does",    "my",      "mine",     "our",     "we",
         "i",        "me",       "the",      "a",       "an",      "of",      "to",       "in",      "for",
         "about",    "and",      "you",      "your",    "hva",     "kva",     "hvem",     "kven",    "hvor",
         "kvar",     "når",      "nar",      "hvilken", "hvilket", "hvilke",  "er",       "var",     "jeg",
         "eg",       "meg",      "min",      "mitt",    "mi",      "vår",     "vårt",     "vart",    "våre",
         "vi",       "den",      "det",      "en",      "et",      "om",      "på",       "av",      "til",
         "og",       "du",       "user",     "brukeren", "brukar", "brukaren", "know",    "remember", "recall",
         "tell",     "please",   "husker",   "hugsar",  "fortell", "minn",    "memory",   "memories", "minner",
         "minnene",  "search",   "søk",      "youre",   "that",    "its",     "s",        "called",  "current",
         "currently", "now",     "nå",       "sist",    "siste",   "last",    "senere",   "later"});
    return words;
}

const std::vector<WordSet>& concepts() {
    static const std::vector<WordSet> groups = {
        PersonalInformationLexicon::nameWords(),
        setOf({"live", "lives", "living", "residence", "hometown", "bor", "bustad", "bosted", "heimstad", "address",
               "adresse", "adressen"}),
        setOf({"birthday", "birthdate", "born", "bursdag", "fødselsdag", "fødselsdato", "fødd", "født"}),
        setOf({"language", "languages", "språk", "språket", "språkene"}),
        setOf({"editor", "editors", "kodeeditor", "teksteditor", "redigeringsprogram"}),
        setOf({"food", "meal", "diet", "mat", "kosthold", "diett"}),
        setOf({"phone", "telephone", "mobil", "telefon", "telefonnummer"}),
        setOf({"email", "epost", "epostadresse", "e-postadresse"}),
        setOf({"company", "companies", "employer", "organization", "organisation", "business", "firma", "firmaet",
               "selskap", "selskapet", "bedrift", "bedriften", "foretak", "foretaket", "arbeidsgiver",
               "arbeidsgiveren", "arbeidsgivaren", "arbeidsgjevar", "verksemd", "verksemda"}),
        setOf({"role", "position", "occupation", "job", "title", "rolle", "rollen", "stilling", "stillingen",
               "stillinga", "yrke", "yrket", "jobb", "jobben"}),
        setOf({"project", "projects", "prosjekt", "prosjektet", "prosjekter", "prosjektar"}),
        setOf({"contact", "colleague", "client", "kontakt", "kontaktperson", "kollega", "kollegaen", "kunde",
               "kunden"}),
        setOf({"decision", "decide", "decided", "agreed", "beslutning", "beslutningen", "besluttet", "bestemte",
               "avtalte", "avgjorde", "avgjerd", "avgjerda"}),
        setOf({"allergy", "allergic", "allergi", "allergisk"}),
        PersonalInformationLexicon::preferenceWords(),
        PersonalInformationLexicon::goalWords(),
        generalConstraintWords(),
    };
    return groups;
}

const WordSet& informationQuestionWords() {
    static const WordSet words = setOf({"what", "which", "who", "where", "when", "how", "hva", "kva", "hvem", "kven",
                                        "hvilken", "hvilket", "hvor", "kvar", "når", "nar"});
    return words;
}

const Regex& recallRequest() {
    static const Regex regex("\\b(tell me|remind me|recall|fortell|minn meg|hent|husker|hugsar)\\b",
                             RegexOptions::caseInsensitive);
    return regex;
}

const Regex& ownerNameStatement() {
    static const Regex regex(
        "\\b(?:my (?:full )?name (?:is|was)|(?:the )?user(?:'s|\u2019s)? (?:full )?name (?:is|was)|(?:the )?user is "
        "(?:named|called)|jeg heter|eg heiter|brukeren heter|brukaren heiter|navnet mitt er|namnet mitt er|mitt navn "
        "er)\\b",
        RegexOptions::caseInsensitive);
    return regex;
}

} // namespace

const WordSet& PersonalInformationLexicon::nameWords() {
    static const WordSet words =
        setOf({"name", "named", "called", "navn", "navnet", "namn", "namnet", "heter", "heiter"});
    return words;
}

const WordSet& PersonalInformationLexicon::preferenceWords() {
    static const WordSet words =
        setOf({"prefer", "prefers", "preferred", "preference", "preferences", "favorite", "favourite", "foretrekker",
               "føretrekkjer", "foretrekkjer", "preferanse", "preferanser", "favoritt"});
    return words;
}

const WordSet& PersonalInformationLexicon::goalWords() {
    static const WordSet words = setOf({"goal", "goals", "aim", "aims", "mål", "målet", "mala", "målene", "prioritet",
                                        "prioriterer", "achieve", "oppnå"});
    return words;
}

const WordSet& PersonalInformationLexicon::constraintWords() {
    static const WordSet words =
        setOf({"constraint", "constraints", "restriction", "restrictions", "allergy", "allergic", "allergi",
               "allergisk", "begrensning", "begrensninger", "avgrensing", "avgrensingar", "avoid", "unngå"});
    return words;
}

WordSet PersonalInformationLexicon::words(std::string_view text) {
    auto tokens = wordsInOrder(text);
    return WordSet(tokens.begin(), tokens.end());
}

WordSet PersonalInformationLexicon::topicWords(std::string_view text) {
    const std::string line = paddedTokenLine(text);
    WordSet topic;
    for (auto& word : words(text)) {
        if (!questionWords().contains(word)) topic.insert(word);
    }
    if (containsAnyPhrase(line, {" hva heter jeg ", " kva heiter eg ", " kva heiter jeg ", " hvem er jeg ",
                                 " kven er eg ", " who am i "})) {
        topic.insert("name");
    }
    for (const auto& group : concepts()) {
        if (sharesWord(topic, group)) topic.insert(group.begin(), group.end());
    }
    return topic;
}

std::string PersonalInformationLexicon::expandedQuery(std::string_view text) {
    WordSet topic = topicWords(text);
    std::vector<std::string> first;
    for (const auto& word : topic) {
        if (first.size() == 32) break;
        first.push_back(word);
    }
    return joined(first, " ");
}

bool PersonalInformationLexicon::isInformationRequest(std::string_view text) {
    if (sharesWord(words(text), informationQuestionWords())) return true;
    return recallRequest().search(text);
}

WordSet PersonalInformationLexicon::qualifierWords(std::string_view text, std::string_view domain) {
    if (!isInformationRequest(text)) return {};
    WordSet covered = topicWords(domain);
    WordSet out;
    for (auto& word : topicWords(text)) {
        if (!covered.contains(word) && !nameWords().contains(word)) out.insert(word);
    }
    return out;
}

bool PersonalInformationLexicon::firstPersonInformationRequest(std::string_view text) {
    static const Regex acknowledgement(
        "(?i)^\\s*(?:(?:yes|yeah|okay|ok|ja|okei)[\\s,!]+)?(?:(?:i\\s+(?:already\\s+)?(?:know|understand)(?:\\s+"
        "(?:that|this))?)|(?:(?:det|dette)\\s+(?:vet|forstår|forstar)\\s+(?:jeg|eg))|(?:(?:jeg|eg)\\s+(?:vet|forstår|"
        "forstar)(?:\\s+(?:det|dette))?))\\s*(?:[,;.!?]+\\s*(?:(?:but|men)\\s+)?|\\s+(?:but|men)\\s+)");
    static const Regex wondering(
        "(?i)^\\s*(?:i\\s+(?:wonder|want to know|would like to know)|(?:jeg|eg)\\s+lurer\\s+p[åa])\\s+");
    const std::string stripped = wondering.replaceAll(acknowledgement.replaceAll(text, ""), "");

    const WordSet tokens = words(stripped);
    const bool english = tokens.contains("i");
    const bool norwegian = tokens.contains("jeg") || tokens.contains("eg");
    if (!english && !norwegian) return false;
    if (!sharesWord(tokens, informationQuestionWords()) && !recallRequest().search(stripped)) return false;
    if (!norwegian && sharesWord(tokens, setOf({"hva", "kva", "hvem", "kven", "hvor", "kvar", "hvilken", "hvilket",
                                                "hvilke"}))) {
        return false;
    }
    if (sharesWord(tokens, setOf({"can", "could", "should", "would", "must", "kan", "bør", "skal", "burde"}))) {
        return false;
    }
    if (containsAnyPhrase(paddedTokenLine(stripped), {" how do i ", " how to ", " hvordan ", " korleis "})) {
        return false;
    }
    return true;
}

bool PersonalInformationLexicon::hasSelfAttribution(std::string_view text) {
    static const WordSet self = setOf({"user", "brukeren", "brukar", "brukaren", "jeg", "eg", "i", "my", "min", "mitt",
                                       "mine", "mi", "our", "vår", "vart", "we", "vi"});
    return sharesWord(words(text), self);
}

bool PersonalInformationLexicon::requestsOwnerName(std::string_view text) {
    return containsAnyPhrase(paddedTokenLine(text),
                             {" my name ", " my full name ", " navnet mitt ", " namnet mitt ", " mitt navn ",
                              " kva heiter eg ", " hva heter jeg ", " who am i ", " hvem er jeg ", " kven er eg "});
}

bool PersonalInformationLexicon::statesOwnerName(std::string_view text) { return ownerNameStatement().search(text); }

bool PersonalInformationLexicon::isNamedOwnerProfile(const kit::ProfileFact& fact) {
    static const Regex labelledName("^\\s*(?:full name|name|navn|namn)\\s*:\\s*\\p{L}", RegexOptions::caseInsensitive);
    static const Regex capitalisedStatement(
        "^(?:[\\p{Lu}][\\p{L}'\u2019-]+\\s+){1,3}(?:is|owns|founded|works|er|eier|arbeider|jobber)\\b");
    static const WordSet nonOwnerLeading = setOf({"user", "the", "brukeren", "brukar", "brukaren", "my", "min", "mitt"});

    if (fact.category != kit::ProfileCategory::identity) return false;
    if (ownerNameStatement().search(fact.fact)) return true;
    if (labelledName.search(fact.fact)) return true;
    auto tokens = wordsInOrder(fact.fact);
    if (tokens.empty() || nonOwnerLeading.contains(tokens.front())) return false;
    return capitalisedStatement.search(fact.fact);
}

double PersonalInformationLexicon::relevance(const kit::ProfileFact& fact, std::string_view query) {
    const WordSet asked = topicWords(query);
    if (asked.empty()) return 0;
    const WordSet stated = topicWords(fact.fact);
    WordSet content;
    for (const auto& word : asked) {
        if (!relationWords().contains(word)) content.insert(word);
    }
    if (std::size_t shared = sharedCount(content, stated); shared >= 1) return static_cast<double>(shared) + 10;
    if (fact.category == kit::ProfileCategory::identity && sharesWord(asked, nameWords()) &&
        isNamedOwnerProfile(fact)) {
        return 10;
    }
    if (!content.empty()) return 0;

    std::optional<kit::ProfileCategory> category;
    if (sharesWord(asked, preferenceWords())) {
        category = kit::ProfileCategory::preference;
    } else if (sharesWord(asked, goalWords())) {
        category = kit::ProfileCategory::goal;
    } else if (sharesWord(asked, constraintWords())) {
        category = kit::ProfileCategory::constraint;
    }
    const bool relationInCommon = std::any_of(stated.begin(), stated.end(), [&](const std::string& word) {
        return asked.contains(word) && relationWords().contains(word);
    });
    if (relationInCommon) return 10;
    if (category && *category == fact.category) return 10;
    return 0;
}

} // namespace vesk::memory
