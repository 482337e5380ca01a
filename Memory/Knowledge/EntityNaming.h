#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::memory {

/// The one way names are compared in the knowledge graph: the entity lookup
/// of the store, identity corrections, the relation vocabulary and claim keys
/// all use these keys, so a name compares equal everywhere.
///
/// Stateless and pure; callable from any thread.
struct EntityNaming {
    EntityNaming() = delete;

    /// Case- and diacritic-insensitive folding without a locale, then the
    /// Nordic letters that folding leaves in place written plainly: "ø" ->
    /// "o", "æ" -> "ae", "å" -> "a", "ð" -> "d", "þ" -> "th", "ß" -> "ss"
    /// ("Ørjan" -> "orjan", "Þór" -> "thor").
    static std::string fold(std::string_view text);

    /// The folded text split at every character that is not a letter, mark
    /// or number, empty pieces dropped ("Jean-Luc O'Brien" -> jean, luc, o,
    /// brien).
    static std::vector<std::string> tokens(std::string_view text);

    /// The comparison key: the tokens joined with single spaces; empty for a
    /// text without letters or digits.
    static std::string normalize(std::string_view text);

    /// The name tokens of a person's name or mail address: when the text
    /// holds "@", the tokens of its first non-empty piece between "@"
    /// characters (the local part of an address); otherwise its tokens.
    static std::vector<std::string> personNameParts(std::string_view text);

    /// The forms under which a person may be mentioned: the parts joined with
    /// spaces, the first part, and for two or more parts the last part and
    /// the initial form ("o nordmann"), plus the key of the whole text; forms
    /// shorter than two characters are dropped.
    static std::set<std::string> nameForms(std::string_view text);

    /// Whether two names could denote the same person: both have name parts;
    /// when both have two or more, the last parts are equal and the first
    /// parts are equal or share their first character with one of them a
    /// lone initial; and their name forms intersect.
    static bool couldBeSamePerson(std::string_view a, std::string_view b);
};

} // namespace vesk::memory
