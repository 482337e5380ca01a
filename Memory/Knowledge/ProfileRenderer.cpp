#include "Memory/Knowledge/ProfileRenderer.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Regex.h"
#include "Memory/Knowledge/PersonalInformationLexicon.h"
#include "Memory/Knowledge/TextFragments.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

namespace vesk::memory {

namespace {

constexpr std::array<std::pair<ProfileRenderer::OmissionReason, std::string_view>, 6> kReasonRaw{{
    {ProfileRenderer::OmissionReason::invalidated, "invalidated"},
    {ProfileRenderer::OmissionReason::notYetValid, "notYetValid"},
    {ProfileRenderer::OmissionReason::retired, "retired"},
    {ProfileRenderer::OmissionReason::budget, "budget"},
    {ProfileRenderer::OmissionReason::policyExcluded, "policyExcluded"},
    {ProfileRenderer::OmissionReason::sourceChanged, "sourceChanged"},
}};

using WordSet = std::set<std::string>;

WordSet setOf(std::initializer_list<std::string_view> words) {
    WordSet out;
    for (auto word : words) out.emplace(word);
    return out;
}

bool sharesWord(const WordSet& a, const WordSet& b) {
    return std::any_of(a.begin(), a.end(), [&](const std::string& word) { return b.contains(word); });
}

std::size_t sharedCount(const WordSet& a, const WordSet& b) {
    return static_cast<std::size_t>(
        std::count_if(a.begin(), a.end(), [&](const std::string& word) { return b.contains(word); }));
}

/// Case- and diacritic-folded runs of letters and digits.
std::vector<std::string> foldedRuns(std::string_view text) {
    return alphanumericRuns(
        text::folding(text, text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive, ""));
}

WordSet rendererWords(std::string_view text) {
    auto runs = foldedRuns(text);
    return WordSet(runs.begin(), runs.end());
}

const WordSet& organizationWords() {
    static const WordSet words = setOf(
        {"company", "companies", "organization", "organisation", "employer", "business", "firma", "firmaet",
         "bedrift", "bedriften", "selskap", "selskapet", "foretak", "foretaket", "føretak", "føretaket",
         "virksomhet", "virksomheten", "arbeidsgiver", "arbeidsgiveren", "arbeidsgjevar", "verksemd", "verksemda"});
    return words;
}

const WordSet& ownershipWords() {
    static const WordSet words =
        setOf({"founder", "cofounder", "founded", "owns", "owner", "employer", "employee", "ceo", "grunnlegger",
               "grunnleggjar", "grunnla", "eier", "eigar", "eiger", "ansatt", "tilsett"});
    return words;
}

const WordSet& productWords() {
    static const WordSet words = setOf({"product", "products", "app", "application", "software", "produkt",
                                        "produktet", "produkter", "produktar", "applikasjon", "programvare"});
    return words;
}

const std::array<WordSet, 4>& topicalSets() {
    static const std::array<WordSet, 4> sets{
        setOf({"role", "job", "occupation", "position", "title", "ceo", "founder", "developer", "rolle", "rollen",
               "jobb", "jobben", "stilling", "stillingen", "stillinga", "yrke", "daglig", "leiar", "leder", "utvikler",
               "utviklar", "grunnlegger", "grunnleggjar"}),
        productWords(),
        setOf({"project", "projects", "working", "building", "prosjekt", "prosjektet", "prosjekter", "prosjektar",
               "jobber", "arbeider", "arbeidar", "bygger", "byggjer"}),
        setOf({"decision", "decisions", "decided", "choose", "chosen", "beslutning", "beslutningen", "besluttet",
               "avgjerd", "avgjerda", "bestemte", "valgte", "valde", "vedtak"}),
    };
    return sets;
}

const WordSet& queryStopwords() {
    static const WordSet words =
        setOf({"what", "which", "is", "are", "my", "mine", "me", "i", "the", "a", "an", "do", "does", "did", "of",
               "about", "have", "we", "our", "was", "were", "to", "and", "hva", "kva", "hvem", "kven", "er", "jeg",
               "eg", "mitt", "min", "mine", "mi", "den", "det", "har", "vi", "vart", "var", "om", "og", "heter",
               "heiter"});
    return words;
}

/// "MMM yyyy" in en_US_POSIX and the system's time zone, made once.
std::string monthText(std::int64_t millis) {
    static std::mutex mutex;
    static std::unique_ptr<icu::SimpleDateFormat> formatter;
    std::lock_guard lock(mutex);
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("MMM yyyy"),
                                                            icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            formatter.reset();
            return {};
        }
        formatter->adoptTimeZone(icu::TimeZone::createDefault());
    }
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(millis), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::string document(const std::vector<kit::ProfileFact>& facts) {
    std::vector<std::string> sections;
    for (auto category : kit::kProfileCategoryRenderOrder) {
        std::string section;
        for (const auto& fact : facts) {
            if (fact.category != category) continue;
            if (section.empty()) section = std::string(ProfileRenderer::heading(category));
            section += "\n- " + fact.fact;
            if (fact.validFrom) section += " _(since " + monthText(*fact.validFrom) + ")_";
        }
        if (!section.empty()) sections.push_back(std::move(section));
    }
    return joined(sections, "\n\n");
}

} // namespace

std::int64_t ProfileRenderer::estimatedTokens(std::string_view text) {
    const auto count = static_cast<std::int64_t>(text::characterCount(text));
    if (count == 0) return 0;
    if (count <= 3) return 1;
    return count / 4;
}

std::string_view ProfileRenderer::heading(kit::ProfileCategory category) {
    switch (category) {
    case kit::ProfileCategory::identity: return "## Who they are";
    case kit::ProfileCategory::projectActive: return "## What they are working on";
    case kit::ProfileCategory::goal: return "## What they are trying to achieve";
    case kit::ProfileCategory::preference: return "## Preferences";
    case kit::ProfileCategory::style: return "## How they write and talk";
    case kit::ProfileCategory::relationship: return "## People and relationships";
    case kit::ProfileCategory::constraint: return "## Constraints";
    }
    return {};
}

double ProfileRenderer::relevance(const kit::ProfileFact& fact, std::string_view query) {
    static const Regex upperSuffix("\\b(AS|ASA)\\b");
    static const Regex anySuffix("\\b(inc|ltd|llc|gmbh|aps|oy)\\b", RegexOptions::caseInsensitive);
    static const Regex employment(
        "\\b(works?\\s+(at|for)|employed\\s+(at|by)|jobber\\s+(i|hos|for)|arbeider\\s+(i|hos|for)|arbeidar\\s+(i|hos|"
        "for))\\b",
        RegexOptions::caseInsensitive);

    const double lexicon = PersonalInformationLexicon::relevance(fact, query);
    const WordSet asked = rendererWords(query);
    if (asked.empty()) return 0;
    const WordSet stated = rendererWords(fact.fact);

    if (sharesWord(asked, organizationWords())) {
        std::string domain;
        for (const auto* set : {&organizationWords(), &ownershipWords()}) {
            for (const auto& word : *set) domain += word + " ";
        }
        const WordSet qualifiers = PersonalInformationLexicon::qualifierWords(query, domain);
        if (!qualifiers.empty()) {
            const std::size_t k = sharedCount(PersonalInformationLexicon::topicWords(fact.fact), qualifiers);
            return k >= 1 ? static_cast<double>(k) + 30 : 0;
        }
        const bool namesOrganization = sharesWord(stated, organizationWords()) || upperSuffix.search(fact.fact) ||
                                       anySuffix.search(fact.fact);
        const bool statesEmployment = employment.search(fact.fact);
        if (namesOrganization) {
            if (statesEmployment) return 20;
            return sharesWord(stated, ownershipWords()) ? 20 : 10;
        }
        return statesEmployment && !sharesWord(stated, productWords()) ? 20 : 0;
    }
    for (const auto& set : topicalSets()) {
        if (!sharesWord(asked, set)) continue;
        const std::size_t k = sharedCount(stated, set);
        return k >= 1 ? static_cast<double>(k) + 10 : 0;
    }
    WordSet content;
    for (const auto& word : asked) {
        if (!queryStopwords().contains(word)) content.insert(word);
    }
    return std::max(lexicon, static_cast<double>(sharedCount(stated, content)));
}

ProfileRenderer::Result ProfileRenderer::render(const std::vector<kit::ProfileFact>& facts, std::int64_t at,
                                                std::int64_t budgetTokens, std::string_view query,
                                                const std::vector<kit::ProfileCategory>& prioritizedCategories) {
    Result result;
    struct Ranked {
        const kit::ProfileFact* fact;
        double relevance;
        std::size_t categoryRank;
        double score;
    };
    std::vector<Ranked> eligible;
    for (const auto& fact : facts) {
        if (fact.needsRederivation) {
            result.omitted.push_back({fact.id, OmissionReason::invalidated});
        } else if (fact.validFrom && at < *fact.validFrom) {
            result.omitted.push_back({fact.id, OmissionReason::notYetValid});
        } else if (fact.validTo && at >= *fact.validTo) {
            result.omitted.push_back({fact.id, OmissionReason::retired});
        } else {
            auto position = std::find(prioritizedCategories.begin(), prioritizedCategories.end(), fact.category);
            eligible.push_back({&fact, relevance(fact, query),
                                static_cast<std::size_t>(position - prioritizedCategories.begin()),
                                ProfileScoring::score(fact, at)});
        }
    }
    std::stable_sort(eligible.begin(), eligible.end(), [&](const Ranked& a, const Ranked& b) {
        if (a.relevance != b.relevance) return a.relevance > b.relevance;
        if (!prioritizedCategories.empty() && a.categoryRank != b.categoryRank) return a.categoryRank < b.categoryRank;
        if (a.score != b.score) return a.score > b.score;
        return a.fact->id < b.fact->id;
    });

    std::vector<kit::ProfileFact> selected;
    for (const auto& ranked : eligible) {
        selected.push_back(*ranked.fact);
        std::string candidate = document(selected);
        const auto characters = static_cast<std::int64_t>(text::characterCount(candidate));
        if (estimatedTokens(candidate) <= budgetTokens && characters <= 4 * budgetTokens) {
            result.text = std::move(candidate);
        } else {
            selected.pop_back();
            result.omitted.push_back({ranked.fact->id, OmissionReason::budget});
        }
        if (ranked.relevance > 0) result.relevantFactIDs.push_back(ranked.fact->id);
    }
    result.selectedFacts = std::move(selected);
    result.usedTokens = estimatedTokens(result.text);
    return result;
}

double ProfileScoring::score(const kit::ProfileFact& fact, std::int64_t now) {
    const std::int64_t reference = fact.lastConfirmedAt ? *fact.lastConfirmedAt
                                   : fact.updatedAt     ? *fact.updatedAt
                                   : fact.validFrom     ? *fact.validFrom
                                                        : now;
    const double age = std::max(0.0, static_cast<double>(now - reference) / 86'400'000.0);
    double decay = 0;
    double boost = 1;
    if (fact.origin == kit::ProfileFactOrigin::userStated) {
        decay = std::max(kStatedFloor, std::pow(2.0, -age / kStatedHalfLifeDays));
        boost = kStatedBoost;
    } else {
        decay = std::pow(2.0, -age / kObservedHalfLifeDays);
    }
    const double evidence = 1 + 0.15 * std::log(static_cast<double>(std::max<std::int64_t>(fact.evidenceCount, 1)) + 1);
    return decay * (boost * fact.weight) * evidence;
}

std::vector<std::string> ProfileRevisionScope::distinctiveTokens(std::string_view text) {
    static const WordSet stopwords = [] {
        WordSet out;
        for (auto word : {"about", "after", "again", "also", "been", "before", "både", "denne", "dette", "eller",
                          "etter", "from", "have", "hvordan", "into", "ikke", "jeg", "many", "meget", "mine",
                          "more", "most", "much", "must", "over", "same", "should", "siden", "some", "such",
                          "than", "that", "them", "then", "there", "these", "they", "this", "those", "under",
                          "very", "what", "when", "which", "while", "with", "would", "your"}) {
            out.insert(text::folding(word,
                                     text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive,
                                     ""));
        }
        return out;
    }();
    std::vector<std::string> out;
    for (auto& token : foldedRuns(text)) {
        if (text::characterCount(token) >= 4 && !stopwords.contains(token)) out.push_back(std::move(token));
    }
    return out;
}

std::vector<ProfileRevisionScope::Candidate> ProfileRevisionScope::candidates(
    const std::vector<kit::ProfileFact>& facts, std::string_view text, std::int64_t now, int limit) {
    auto textTokens = distinctiveTokens(text);
    const WordSet matching(textTokens.begin(), textTokens.end());
    if (matching.empty()) return {};
    struct Kept {
        const kit::ProfileFact* fact;
        double overlap;
        double score;
    };
    std::vector<Kept> kept;
    for (const auto& fact : facts) {
        auto tokens = distinctiveTokens(fact.fact);
        const WordSet own(tokens.begin(), tokens.end());
        if (own.empty()) continue;
        const double overlap = static_cast<double>(sharedCount(own, matching)) / static_cast<double>(own.size());
        if (overlap >= kMinimumOverlap) kept.push_back({&fact, overlap, ProfileScoring::score(fact, now)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.overlap != b.overlap) return a.overlap > b.overlap;
        return a.score > b.score;
    });
    const auto count = std::min<std::size_t>(kept.size(), static_cast<std::size_t>(std::clamp(limit, 0, kMaximumCandidates)));
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({static_cast<int>(i) + 1, *kept[i].fact});
    return out;
}

std::string_view ProfileRenderer::toString(OmissionReason reason) {
    for (const auto& [value, raw] : kReasonRaw) {
        if (value == reason) return raw;
    }
    return {};
}

std::optional<ProfileRenderer::OmissionReason> ProfileRenderer::omissionReasonFromString(std::string_view raw) {
    for (const auto& [value, text] : kReasonRaw) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

std::vector<std::string> ProfileRenderer::Result::selectedSourceCardIDs() const {
    std::vector<std::string> ids;
    for (const auto& fact : selectedFacts) {
        if (fact.sourceCard) ids.push_back(*fact.sourceCard);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace vesk::memory
