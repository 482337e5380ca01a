#pragma once

#include "Base/Core/Error.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

/// What ICU refused: a pattern or a replacement template.
enum class RegexErrorCase { invalidPattern, invalidTemplate };

inline constexpr std::pair<RegexErrorCase, std::string_view> kRegexErrorCaseRaw[] = {
    {RegexErrorCase::invalidPattern, "invalid_pattern"},
    {RegexErrorCase::invalidTemplate, "invalid_template"},
};

constexpr std::string_view toString(RegexErrorCase errorCase) { return rawCode(kRegexErrorCaseRaw, errorCase); }

/// A pattern (or replacement template) that ICU refused. `what()` holds ICU's
/// error name and where it failed, for example
/// "U_REGEX_MISMATCHED_PAREN at line 1, offset 3 in pattern \"(ab\"".
/// `icuError()` is ICU's error name alone.
class RegexError : public vesk::CaseError<RegexErrorCase> {
public:
    RegexError(Case errorCase, std::string icuError, const std::string& message)
        : CaseError(errorCase, message), icuError_(std::move(icuError)) {}

    const std::string& icuError() const noexcept { return icuError_; }

private:
    std::string icuError_;
};

/// Compile options, combinable with `|`.
enum class RegexOptions : unsigned {
    none = 0,
    caseInsensitive = 1u << 0,       ///< full Unicode case-insensitive matching ("Å" matches "å")
    multiline = 1u << 1,             ///< ^ and $ match at line starts and ends
    dotAll = 1u << 2,                ///< . matches line terminators too
    comments = 1u << 3,              ///< white space and #-comments in the pattern are ignored
    unicodeWordBoundaries = 1u << 4, ///< \b follows Unicode word segmentation rules
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool contains(RegexOptions set, RegexOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

/// One capture group of a match. Offsets are into the searched text:
/// `begin`/`end` in UTF-8 bytes, `utf16Begin`/`utf16End` in UTF-16 units.
/// A group that took no part in the match has `matched == false`, empty text
/// and zero offsets.
struct RegexGroup {
    bool matched = false;
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t utf16Begin = 0;
    std::size_t utf16End = 0;

    bool operator==(const RegexGroup&) const = default;
};

/// One match: `groups[0]` is the whole match, `groups[i]` capture group i.
struct RegexMatch {
    std::vector<RegexGroup> groups;

    const std::string& text() const { return groups.at(0).text; }
    std::size_t begin() const { return groups.at(0).begin; }
    std::size_t end() const { return groups.at(0).end; }
    /// The text of group i, or nothing when the group did not take part (or
    /// does not exist).
    std::optional<std::string> group(std::size_t i) const;

    bool operator==(const RegexMatch&) const = default;
};

/// A compiled ICU regular expression (ICU syntax: look-behind, \p{L},
/// possessive quantifiers, named groups). Text is UTF-8 in and out; ill-formed
/// input bytes read as U+FFFD, while offsets still point into the original
/// bytes.
///
/// Thread safety: a Regex is immutable once built. Copies share the compiled
/// pattern, and any number of threads may use one Regex (or copies of it) at
/// once: every call makes its own ICU matcher.
class Regex {
public:
    /// Compiles the pattern; throws RegexError when ICU refuses it.
    explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::none);

    const std::string& pattern() const noexcept;
    RegexOptions options() const noexcept;
    /// Number of capture groups (not counting the whole match).
    std::size_t groupCount() const;
    /// The number of a named group, or nothing when the pattern has no such name.
    std::optional<std::size_t> groupNumber(std::string_view name) const;

    /// True when the pattern matches the whole text.
    bool matches(std::string_view text) const;
    /// True when the pattern matches somewhere in the text.
    bool search(std::string_view text) const;
    /// The first match, or nothing.
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    /// All non-overlapping matches, in order. An empty match advances by one
    /// scalar, so the list is always finite.
    std::vector<RegexMatch> allMatches(std::string_view text) const;

    /// Every match replaced by the template, ICU syntax: $n is group n,
    /// ${name} a named group, \ escapes the next character ("\$" is a dollar).
    /// Throws RegexError when the template names a group the pattern lacks.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

    /// The pattern that matches `literal` exactly (metacharacters escaped).
    static std::string escapedPattern(std::string_view literal);
    /// The template that inserts `literal` exactly ("$" and "\" escaped).
    static std::string escapedTemplate(std::string_view literal);

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace vesk
