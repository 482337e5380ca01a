#pragma once

#include "VeskKit/Records/Entity.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::memory {

/// The closed set of relations an edge of the knowledge graph may carry; an
/// edge stores the raw value in `rel`. Distillation keeps an extracted
/// relation only when its name normalises to a member, its confidence
/// reaches `kConfidenceFloor`, its endpoints differ and the member accepts
/// the endpoint kinds.
///
/// Pure functions over constant tables; callable from any thread.
enum class RelationVocabulary {
    worksAt,    ///< "works_at": a person at an organisation only
    worksOn,    ///< "works_on"
    clientOf,   ///< "client_of"
    partOf,     ///< "part_of"
    knowsVia,   ///< "knows_via"
    reportsTo,  ///< "reports_to"
    locatedIn,  ///< "located_in"
    blockedBy,  ///< "blocked_by"
};

/// Every relation, in declaration order.
inline constexpr std::array kAllRelations{
    RelationVocabulary::worksAt,  RelationVocabulary::worksOn,   RelationVocabulary::clientOf,
    RelationVocabulary::partOf,   RelationVocabulary::knowsVia,  RelationVocabulary::reportsTo,
    RelationVocabulary::locatedIn, RelationVocabulary::blockedBy,
};

/// The raw value of a relation.
std::string_view toString(RelationVocabulary relation);
/// The relation with exactly this raw value (case-sensitive), or nothing.
std::optional<RelationVocabulary> relationFromString(std::string_view raw);

namespace Relations {

/// The lowest confidence at which a relation counts as established.
inline constexpr double kConfidenceFloor = 0.6;

/// The raw values in declaration order joined by "|", for model prompts.
std::string promptList();

/// A free-text relation name as a member: trimmed (white space and line
/// breaks), lower-cased, each space and each "-" replaced by "_", then
/// looked up by raw value. No synonyms, camel case or other languages.
std::optional<RelationVocabulary> normalized(std::string_view name);

/// No relation is limited to one destination per source.
constexpr bool isSingleValued(RelationVocabulary) { return false; }

/// Whether an edge of `relation` may join a `source` entity to a
/// `destination` entity: "works_at" only from a person to an organisation,
/// every other relation between any kinds.
bool acceptsEndpointKinds(RelationVocabulary relation, kit::EntityKind source, kit::EntityKind destination);

/// Whether the text plainly states that a relation has ended: none of its
/// word tokens is a hedging or planning word ("if", "will", "kanskje" ...)
/// and its lower-cased text contains an end phrase ("no longer", "left ",
/// "jobber ikke" ...) as a plain substring, so a phrase may match inside a
/// longer word.
bool supportsExplicitEnd(std::string_view text);

} // namespace Relations

} // namespace vesk::memory
