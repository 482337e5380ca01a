#include "Retrieval/Query/PersonalFactKind.h"

#include "Base/Identifiers/UUIDv7.h"
#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"
#include "Memory/Knowledge/EntityNaming.h"
#include "Memory/Knowledge/PersonalInformationLexicon.h"
#include "Memory/Knowledge/ProfileRenderer.h"
#include "Retrieval/Query/QueryUnderstanding.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace vesk::retrieval {

using memory::PersonalInformationLexicon;

namespace {

struct KindTerms {
    PersonalFactKind kind;
    std::string_view raw;
    std::string_view searchTerms;
    std::string_view expansionQuery; // empty: the search terms
};

constexpr std::array<KindTerms, 10> kKinds{{
    {PersonalFactKind::organization, "organization",
     "company employer organization firma selskap bedrift arbeidsgiver organisasjon",
     "owns founder founded works_at ownership grunnlegger eier eigar jobber arbeider"},
    {PersonalFactKind::role, "role", "role position occupation rolle stilling yrke",
     "works_at job title ansvar jobbtittel"},
    {PersonalFactKind::project, "project", "project working prosjekt arbeider jobber",
     "works_on active project aktivt prosjekt"},
    {PersonalFactKind::person, "person", "contact colleague client kontakt kollega kunde",
     "relationship works_with reports_to kontaktperson"},
    {PersonalFactKind::decision, "decision", "decision decided agreed beslutning bestemt besluttet avtalt",
     "prerequisite approved rejected forutsetning vedtak godkjent avvist"},
    {PersonalFactKind::identity, "identity",
     "name named called navn navnet namn namnet heter heiter live lives bor residence bosted bustad birthday "
     "birthdate fødselsdato",
     "user identity profile bruker identitet profil"},
    {PersonalFactKind::preference, "preference",
     "prefer prefers preference preferred favorite favourite foretrekker føretrekkjer foretrekkjer preferanse "
     "favoritt",
     ""},
    {PersonalFactKind::goal, "goal", "goal goals aim priority mål målet prioritet oppnå", ""},
    {PersonalFactKind::constraint, "constraint",
     "constraint restriction allergy allergic begrensning avgrensing allergi allergisk unngå", ""},
    {PersonalFactKind::personal, "personal", "", ""},
}};

const KindTerms& terms(PersonalFactKind kind) {
    return kKinds.at(static_cast<std::size_t>(kind));
}

using Phrases = std::vector<std::string>;

const Phrases kNegationWords{"not", "no", "ikke", "ikkje", "maybe", "might", "kanskje"};
const Phrases kOwnerWords{"user", "brukeren", "brukar", "brukaren", "jeg", "eg",  "my", "min",
                          "mitt", "mine",     "our",   "var",      "vart", "we", "vi"};
const Phrases kOwnerPhrases{" i work ", " i own ", " i founded "};
const Phrases kClientPhrases{"our client", "my client", "kunden min", "vår kunde", "min kunde"};
const Phrases kOrganizationPhrases{
    "my company is",    "my company called",   "my employer is",    "our company is",     "firmaet mitt heter",
    "mitt firma heter", "firma mitt heiter",   "firmaet mitt heiter", "firmaet mitt er",  "mitt firma er",
    "firma mitt er",    "selskapet mitt",      "mitt selskap",      "min arbeidsgiver",   "arbeidsgivaren min",
    "user owns",        "user founded",        "user works at",     "brukeren eier",      "brukeren jobber hos",
    "jeg eier",         "eg eig",              "jeg jobber hos",    "eg arbeider i",      "i own",
    "i founded",        "i work at"};
const Phrases kRolePhrases{"my role",   "my position",    "my occupation", "min rolle",      "min stilling",
                           "yrket mitt", "user is a",     "user works as", "brukeren er",    "jeg jobber som",
                           "eg arbeider som"};
const Phrases kProjectPhrases{"my project",     "our project",           "mitt prosjekt",  "prosjektet mitt",
                              "user works on", "brukeren arbeider med", "jeg jobber med", "eg arbeider med"};
const Phrases kPersonPhrases{"my contact",  "my colleague", "my client",       "min kontakt",
                             "min kollega", "min kunde",    "kunden min",      "user works with",
                             "brukeren samarbeider med"};
const Phrases kDecisionPhrases{"we decided",   "we agreed",   "i decided", "user decided", "vi bestemte",
                               "vi besluttet", "vi avtalte", "jeg bestemte", "eg bestemte", "brukeren besluttet"};

bool containsAny(std::string_view text, const Phrases& phrases) {
    return QueryUnderstanding::containsPhrase(text, phrases);
}

bool sharesWord(const std::set<std::string>& words, const Phrases& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& w) { return words.contains(w); });
}

/// The text before the first ", not the ..." clause; the whole text when there is none.
std::string head(std::string_view sentence) {
    static const vesk::Regex clause(",\\s*(not|ikke|ikkje)\\s+(the\\s+|produktet\\s+|product\\s+|appen\\s+)",
                                    vesk::RegexOptions::caseInsensitive);
    if (auto match = clause.firstMatch(sentence)) return std::string(sentence.substr(0, match->begin()));
    return std::string(sentence);
}

/// A fact that exists only to be scored for relevance; never stored.
kit::ProfileFact transientFact(kit::ProfileCategory category, std::string_view text) {
    kit::ProfileFact fact;
    fact.id = UUIDv7::generate();
    fact.category = category;
    fact.fact = std::string(text);
    fact.weight = 0.5;
    return fact;
}

double rendererRelevance(std::string_view text, PersonalFactKind kind) {
    return memory::ProfileRenderer::relevance(transientFact(kit::ProfileCategory::identity, text),
                                              terms(kind).searchTerms);
}

/// The sentences of `text` by the root locale's sentence rules; the whole
/// text when none is found.
std::vector<std::string> sentences(std::string_view text) {
    std::vector<std::string> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && iterator) {
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        iterator->setText(unicode);
        for (int32_t start = iterator->first(), end = iterator->next(); end != icu::BreakIterator::DONE;
             start = end, end = iterator->next()) {
            std::string piece;
            unicode.tempSubStringBetween(start, end).toUTF8String(piece);
            result.push_back(std::move(piece));
        }
    }
    if (result.empty()) result.emplace_back(text);
    return result;
}

bool statesKindRelation(PersonalFactKind kind, std::string_view sentence, const std::string& head,
                        std::string_view query) {
    switch (kind) {
    case PersonalFactKind::organization:
        if (rendererRelevance(sentence, kind) < 10) return false;
        if (containsAny(sentence, kClientPhrases)) return false;
        return containsAny(sentence, kOrganizationPhrases);
    case PersonalFactKind::role:
        return containsAny(sentence, kRolePhrases) && rendererRelevance(head, kind) >= 10;
    case PersonalFactKind::project:
        return containsAny(sentence, kProjectPhrases);
    case PersonalFactKind::person:
        return containsAny(sentence, kPersonPhrases);
    case PersonalFactKind::decision:
        return containsAny(sentence, kDecisionPhrases);
    case PersonalFactKind::identity:
    case PersonalFactKind::preference:
    case PersonalFactKind::goal:
    case PersonalFactKind::constraint:
    case PersonalFactKind::personal:
        if (query.empty() || !PersonalInformationLexicon::hasSelfAttribution(sentence)) return false;
        if (kind == PersonalFactKind::identity && PersonalInformationLexicon::requestsOwnerName(query) &&
            !PersonalInformationLexicon::statesOwnerName(head)) {
            return false;
        }
        return PersonalInformationLexicon::relevance(transientFact(kit::ProfileCategory::relationship, head), query) >= 10;
    }
    return false;
}

} // namespace

std::string_view toString(PersonalFactKind kind) {
    return terms(kind).raw;
}

std::optional<PersonalFactKind> personalFactKindFromString(std::string_view raw) {
    for (const auto& entry : kKinds) {
        if (entry.raw == raw) return entry.kind;
    }
    return std::nullopt;
}

bool PersonalFactEvidence::isRelationKind(PersonalFactKind kind) {
    return kind <= PersonalFactKind::decision;
}

std::string_view PersonalFactEvidence::searchTerms(PersonalFactKind kind) {
    return terms(kind).searchTerms;
}

std::string_view PersonalFactEvidence::expansionQuery(PersonalFactKind kind) {
    const auto& entry = terms(kind);
    return entry.expansionQuery.empty() ? entry.searchTerms : entry.expansionQuery;
}

std::set<std::string> PersonalFactEvidence::words(std::string_view text) {
    std::set<std::string> result;
    const std::string normal = memory::EntityNaming::normalize(text);
    std::size_t start = 0;
    while (start <= normal.size()) {
        const std::size_t end = std::min(normal.find(' ', start), normal.size());
        if (end > start) result.insert(normal.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

bool PersonalFactEvidence::supportsPersonalRelation(PersonalFactKind kind, std::string_view text,
                                                    std::string_view query) {
    const auto pieces = sentences(text);
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const std::string& sentence) { return supportsRelationStatement(kind, sentence, query); });
}

bool PersonalFactEvidence::supportsRelationStatement(PersonalFactKind kind, std::string_view sentence,
                                                     std::string_view query) {
    const std::string padded = " " + memory::EntityNaming::normalize(sentence) + " ";
    const std::string clause = head(sentence);
    if (sharesWord(words(clause), kNegationWords)) return false;
    const bool aboutOwner = sharesWord(words(sentence), kOwnerWords) ||
                            PersonalInformationLexicon::hasSelfAttribution(sentence) ||
                            std::any_of(kOwnerPhrases.begin(), kOwnerPhrases.end(),
                                        [&](const std::string& p) { return padded.find(p) != std::string::npos; });
    if (!aboutOwner) return false;
    if (!matchesRequestedQualifiers(kind, clause, query)) return false;
    return statesKindRelation(kind, sentence, clause, query);
}

bool PersonalFactEvidence::matchesRequestedQualifiers(PersonalFactKind kind, std::string_view text,
                                                      std::string_view query) {
    if (!isRelationKind(kind)) return true;
    const std::string domain = std::string(searchTerms(kind)) + " " + std::string(expansionQuery(kind));
    const auto qualifiers = PersonalInformationLexicon::qualifierWords(query, domain);
    if (qualifiers.empty()) return true;
    const auto topics = PersonalInformationLexicon::topicWords(text);
    return std::any_of(qualifiers.begin(), qualifiers.end(), [&](const std::string& w) { return topics.contains(w); });
}

} // namespace vesk::retrieval
