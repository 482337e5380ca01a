#pragma once

#include "Base/Text/Regex.h"

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// One expression of a classifier's pattern bank (ICU syntax, used exactly as
/// written). A classifier never fails: an expression ICU refuses is kept as
/// one that matches nothing, so every query below answers "no match" for it
/// and `replaceAll` leaves the text unchanged.
///
/// Banks are meant to be built once per process, as members of a
/// function-local `static const` struct (thread-safe initialisation), and
/// then shared read-only by every thread.
class BankPattern {
public:
    explicit BankPattern(std::string_view pattern);

    /// False when ICU refused the expression.
    bool isValid() const noexcept { return regex_.has_value(); }

    /// True when the expression matches somewhere in the text.
    bool search(std::string_view text) const;
    /// The first match, or nothing.
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    /// All non-overlapping matches in order.
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    /// Every match replaced by the literal text `replacement` (no group
    /// references are interpreted).
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    std::optional<Regex> regex_;
};

/// True when any of the patterns matches somewhere in the text (tried in the
/// order given, stopping at the first hit).
bool searchesAny(std::string_view text, std::initializer_list<const BankPattern*> patterns);

/// The text cut at single spaces with the empty pieces dropped.
std::vector<std::string> splitWords(std::string_view text);

/// A table of word phrases (folded text, words separated by spaces) kept in
/// longest-first order: phrases are sorted by their number of words,
/// descending, and the sort is stable, so phrases of equal length keep the
/// order they were given in. The first phrase that fits at a position is
/// therefore the longest one there.
class PhraseTable {
public:
    explicit PhraseTable(std::span<const std::string_view> phrases);
    PhraseTable(std::initializer_list<std::string_view> phrases);

    /// The first phrase (table order) whose words equal the words starting at
    /// `position`, as its word list, or null when no phrase fits there.
    const std::vector<std::string>* longestMatch(const std::vector<std::string>& words,
                                                 std::size_t position) const;

    /// The phrases as word lists, in table order.
    const std::vector<std::vector<std::string>>& phrases() const noexcept { return phrases_; }

private:
    std::vector<std::vector<std::string>> phrases_;
};

/// The text with one space added at each end, the form in which
/// `containsWholeWords` finds phrases.
std::string paddedWithSpaces(std::string_view text);

/// True when `padded` (see `paddedWithSpaces`) contains a space, the phrase
/// and a space: the phrase occurs as whole words of text whose words are
/// separated by single spaces.
bool containsWholeWords(std::string_view padded, std::string_view phrase);

} // namespace vesk::kit
