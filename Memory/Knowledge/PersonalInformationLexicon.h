#pragma once

#include "VeskKit/Records/ProfileFact.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// The English and Norwegian words, phrases and tests by which the assistant
/// recognises a question about the user's own information (name, home,
/// birthday, languages, employer, role, projects, preferences, goals,
/// constraints ...) and judges whether a profile fact answers it.
///
/// Every test works on word tokens: the text case-folded without a locale
/// (diacritics kept, so "når" stays "når"), split at every character that is
/// not a letter or digit. Phrase tests search the padded token line (" " +
/// tokens joined by spaces + " "), so they match whole tokens only.
///
/// Stateless and pure; the word sets are built once and shared, so every
/// function may be called from any thread.
struct PersonalInformationLexicon {
    PersonalInformationLexicon() = delete;

    using WordSet = std::set<std::string>;

    static const WordSet& nameWords();
    static const WordSet& preferenceWords();
    static const WordSet& goalWords();
    static const WordSet& constraintWords();

    /// The tokens of the text, as a set.
    static WordSet words(std::string_view text);
    /// The content words of the text (question words, pronouns and the like
    /// removed), widened by every synonym group they touch.
    static WordSet topicWords(std::string_view text);
    /// A discovery query: the first 32 topic words in string order, joined by
    /// spaces; empty when there are none.
    static std::string expandedQuery(std::string_view text);
    /// Whether the text asks for information: a question word, or a recall
    /// request ("tell me", "husker" ...).
    static bool isInformationRequest(std::string_view text);
    /// The topic words of an information request that `domain` does not
    /// already cover, name words removed; empty for any other text.
    static WordSet qualifierWords(std::string_view text, std::string_view domain);
    /// Whether the text asks, in the first person, for information memory
    /// can supply, as opposed to a how-to or a can-I request.
    static bool firstPersonInformationRequest(std::string_view text);
    /// Whether the text refers to the user or to the first person.
    static bool hasSelfAttribution(std::string_view text);
    /// Whether the text asks for the user's own name.
    static bool requestsOwnerName(std::string_view text);
    /// Whether the text states the user's name.
    static bool statesOwnerName(std::string_view text);
    /// Whether an identity fact names its owner.
    static bool isNamedOwnerProfile(const kit::ProfileFact& fact);
    /// How well the fact answers the query: 0 (not relevant), 10, or 10 plus
    /// the number of shared topic words.
    static double relevance(const kit::ProfileFact& fact, std::string_view query);
};

} // namespace vesk::memory
