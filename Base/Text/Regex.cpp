#include "Base/Text/Regex.h"

#include "Base/Text/TextError.h"
#include "Base/Text/Unicode.h"

#include <fmt/format.h>
#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <climits>

namespace vesk {

struct Regex::Compiled {
    std::string pattern;
    RegexOptions options = RegexOptions::none;
    std::unique_ptr<icu::RegexPattern> icu;
    std::size_t groupCount = 0;
};

namespace {

uint32_t icuFlags(RegexOptions options) {
    uint32_t flags = 0;
    if (contains(options, RegexOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
    if (contains(options, RegexOptions::multiline)) flags |= UREGEX_MULTILINE;
    if (contains(options, RegexOptions::dotAll)) flags |= UREGEX_DOTALL;
    if (contains(options, RegexOptions::comments)) flags |= UREGEX_COMMENTS;
    if (contains(options, RegexOptions::unicodeWordBoundaries)) flags |= UREGEX_UWORD;
    return flags;
}

/// The searched text in the UTF-16 form ICU matches on, decoded by the same
/// rules as every other text helper so that UTF-16 positions map back to the
/// original bytes exactly (ill-formed bytes included).
struct Subject {
    explicit Subject(std::string_view utf8) : text(utf8), utf16(text::toUTF16(utf8)) {
        if (utf16.size() > static_cast<std::size_t>(INT32_MAX)) throw text::TextError("text too long to match");
        // An alias of our buffer: ICU's matcher keeps a reference, no copy.
        unicode.setTo(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    }

    // `unicode` aliases `utf16`'s buffer, which may sit inside this object.
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    std::string_view text;
    std::u16string utf16;
    icu::UnicodeString unicode;
};

/// Maps UTF-16 positions of a subject to byte offsets, walking forward from
/// the last mapped position; positions come mostly in ascending order, so a
/// whole search maps in one pass over the text.
class OffsetMapper {
public:
    explicit OffsetMapper(std::string_view text) : text_(text) {}

    std::size_t toByte(std::size_t target) {
        if (target < units_) {
            // Rare: a group inside a look-behind starts before the mapped position.
            units_ = 0;
            byte_ = 0;
        }
        while (units_ < target && byte_ < text_.size()) {
            const text::DecodedScalar d = text::decodeScalar(text_, byte_);
            const std::size_t n = d.scalar > 0xFFFF ? 2 : 1;
            if (units_ + n > target) break;
            units_ += n;
            byte_ += d.length;
        }
        return byte_;
    }

private:
    std::string_view text_;
    std::size_t units_ = 0;
    std::size_t byte_ = 0;
};

std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const Subject& subject) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject.unicode, status));
    if (U_FAILURE(status)) throw text::TextError(std::string("creating a regex matcher failed: ") + u_errorName(status));
    return matcher;
}

void checkMatching(UErrorCode status) {
    if (U_FAILURE(status)) throw text::TextError(std::string("regex matching failed: ") + u_errorName(status));
}

RegexMatch currentMatch(icu::RegexMatcher& matcher, const Subject& subject, OffsetMapper& mapper) {
    RegexMatch match;
    const int32_t groups = matcher.groupCount();
    match.groups.resize(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        checkMatching(status);
        if (start < 0) continue; // the group took no part in this match
        RegexGroup& group = match.groups[static_cast<std::size_t>(g)];
        group.matched = true;
        group.utf16Begin = static_cast<std::size_t>(start);
        group.utf16End = static_cast<std::size_t>(end);
        group.begin = mapper.toByte(group.utf16Begin);
        group.end = mapper.toByte(group.utf16End);
        group.text = std::string(subject.text.substr(group.begin, group.end - group.begin));
    }
    // Later matches start at or after this one's end.
    mapper.toByte(match.groups[0].utf16End);
    return match;
}

icu::UnicodeString toUnicode(std::string_view utf8) {
    const std::u16string u = text::toUTF16(utf8);
    return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

} // namespace

std::optional<std::string> RegexMatch::group(std::size_t i) const {
    if (i >= groups.size() || !groups[i].matched) return std::nullopt;
    return groups[i].text;
}

Regex::Regex(std::string_view pattern, RegexOptions options) {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    compiled->options = options;
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    compiled->icu.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), where, status));
    if (U_FAILURE(status) || !compiled->icu) {
        const std::string name = u_errorName(status);
        throw RegexError(RegexError::Case::invalidPattern, name, fmt::format("{} at line {}, offset {} in pattern \"{}\"", name, where.line,
                                           where.offset, compiled->pattern));
    }
    const Subject empty{std::string_view{}};
    compiled->groupCount = static_cast<std::size_t>(makeMatcher(*compiled->icu, empty)->groupCount());
    compiled_ = std::move(compiled);
}

const std::string& Regex::pattern() const noexcept { return compiled_->pattern; }

RegexOptions Regex::options() const noexcept { return compiled_->options; }

std::size_t Regex::groupCount() const { return compiled_->groupCount; }

std::optional<std::size_t> Regex::groupNumber(std::string_view name) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t number = compiled_->icu->groupNumberFromName(toUnicode(name), status);
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<std::size_t>(number);
}

bool Regex::matches(std::string_view text) const {
    const Subject subject(text);
    auto matcher = makeMatcher(*compiled_->icu, subject);
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = matcher->matches(status);
    checkMatching(status);
    return yes;
}

bool Regex::search(std::string_view text) const {
    const Subject subject(text);
    auto matcher = makeMatcher(*compiled_->icu, subject);
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = matcher->find(status);
    checkMatching(status);
    return yes;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    const Subject subject(text);
    auto matcher = makeMatcher(*compiled_->icu, subject);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    checkMatching(status);
    if (!found) return std::nullopt;
    OffsetMapper mapper(text);
    return currentMatch(*matcher, subject, mapper);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    const Subject subject(text);
    auto matcher = makeMatcher(*compiled_->icu, subject);
    OffsetMapper mapper(text);
    std::vector<RegexMatch> out;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->find(status);
        checkMatching(status);
        if (!found) break;
        out.push_back(currentMatch(*matcher, subject, mapper));
    }
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    const Subject subject(text);
    auto matcher = makeMatcher(*compiled_->icu, subject);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = matcher->replaceAll(toUnicode(replacementTemplate), status);
    if (U_FAILURE(status)) {
        const std::string name = u_errorName(status);
        throw RegexError(RegexError::Case::invalidTemplate, name,
                         fmt::format("{} in replacement template \"{}\" for pattern \"{}\"", name,
                                     replacementTemplate, compiled_->pattern));
    }
    return text::toUTF8(std::u16string_view(result.getBuffer(), static_cast<std::size_t>(result.length())));
}

std::string Regex::escapedPattern(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() * 2);
    for (const char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        // ICU reads a backslash before any ASCII non-alphanumeric as that
        // character itself; white space is escaped too so the result stays
        // literal under the comments option.
        const bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_';
        if (!plain) {
            if (c == '\n') { out += "\\n"; continue; }
            if (c == '\r') { out += "\\r"; continue; }
            if (c == '\t') { out += "\\t"; continue; }
            if (u < 0x20 || u == 0x7F) {
                out += fmt::format("\\x{{{:02X}}}", u);
                continue;
            }
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

std::string Regex::escapedTemplate(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() + 4);
    for (const char c : literal) {
        if (c == '\\' || c == '$') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace vesk
