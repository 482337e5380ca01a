#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vesk::retrieval {

/// Which kind of personal fact an utterance asks about. The relation kinds
/// (organization, role, project, person, decision) are stated relations of
/// the user; the profile kinds (identity, preference, goal, constraint,
/// personal) are judged by the personal-information lexicon.
enum class PersonalFactKind {
    organization,
    role,
    project,
    person,
    decision,
    identity,
    preference,
    goal,
    constraint,
    personal,
};

/// The raw value: the case name.
std::string_view toString(PersonalFactKind kind);
/// The kind whose raw value is exactly `raw`; nothing else.
std::optional<PersonalFactKind> personalFactKindFromString(std::string_view raw);

/// The evidence rules of the personal fact kinds: whether a memory text, or
/// one sentence of it, states the asked relation about the user. Pure; any
/// thread.
struct PersonalFactEvidence {
    PersonalFactEvidence() = delete;

    /// Whether the kind is one of the five relation kinds.
    static bool isRelationKind(PersonalFactKind kind);
    /// The kind's search words ("company employer ...").
    static std::string_view searchTerms(PersonalFactKind kind);
    /// The kind's expansion words, used with the search terms as the domain
    /// of a query's qualifiers.
    static std::string_view expansionQuery(PersonalFactKind kind);

    /// The entity-naming normal form of the text split at single spaces, as
    /// a set.
    static std::set<std::string> words(std::string_view text);

    /// Whether one sentence of `text` states the asked relation
    /// (`supportsRelationStatement`); a text without a detected sentence
    /// counts as one sentence.
    static bool supportsPersonalRelation(PersonalFactKind kind, std::string_view text, std::string_view query);
    /// Whether the sentence states the asked relation about its owner: no
    /// negation or hedge before a ", not the ..." clause, about the user, with
    /// the qualifiers the query asks for, and in the kind's own wording.
    static bool supportsRelationStatement(PersonalFactKind kind, std::string_view sentence, std::string_view query);
    /// True for the profile kinds; for the relation kinds, whether `text`
    /// carries one of the query's qualifier words (true when it has none).
    static bool matchesRequestedQualifiers(PersonalFactKind kind, std::string_view text, std::string_view query);
};

} // namespace vesk::retrieval
