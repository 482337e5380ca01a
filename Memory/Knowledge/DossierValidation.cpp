#include "Memory/Knowledge/DossierValidation.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "Memory/Knowledge/TextFragments.h"
#include "VeskKit/Records/CloudContentProvenance.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <fmt/format.h>

#include <functional>
#include <memory>

namespace vesk::memory::DossierValidation {

using namespace kit;

namespace {

bool isNewline(char32_t c) { return text::isWhitespaceOrNewline(c) && !text::isWhitespace(c); }
bool isClauseEnd(char32_t c) { return c == '.' || c == '!' || c == '?' || c == ':' || c == ';'; }
bool isLetterMarkOrNumber(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}
bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

/// The pieces of the text between scalars for which `separates` holds,
/// empty pieces included.
std::vector<std::string> split(std::string_view text, const std::function<bool(char32_t)>& separates) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = text::decodeScalar(text, i);
        if (separates(decoded.scalar)) {
            pieces.emplace_back();
        } else {
            pieces.back().append(text.substr(i, decoded.length));
        }
        i += decoded.length;
    }
    return pieces;
}

/// The text without leading and trailing scalars that are not letters, marks
/// or numbers.
std::string trimmedToWord(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const auto decoded = text::decodeScalar(text, begin);
        if (isLetterMarkOrNumber(decoded.scalar)) break;
        begin += decoded.length;
    }
    while (end > begin) {
        const std::size_t start = text::previousScalarStart(text, end);
        if (isLetterMarkOrNumber(text::decodeScalar(text, start).scalar)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool isNameCandidate(const std::string& word) {
    if (text::characterCount(word) < 3) return false;
    const auto first = u_charType(static_cast<UChar32>(text::decodeScalar(word, 0).scalar));
    if (first != U_UPPERCASE_LETTER && first != U_TITLECASE_LETTER) return false;
    return text::uppercased(word) != word;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

/// The abbreviated, full and stand-alone names of month index `month0`.
void appendMonthNames(std::vector<std::string>& words, const icu::Locale& locale, int month0) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status)) return;
    int32_t count = 0;
    const icu::UnicodeString* abbreviated = symbols.getShortMonths(count);
    if (month0 < count) words.push_back(utf8(abbreviated[month0]));
    const icu::UnicodeString* full = symbols.getMonths(count);
    if (month0 < count) words.push_back(utf8(full[month0]));
    const icu::UnicodeString* standalone =
        symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
    if (month0 < count) words.push_back(utf8(standalone[month0]));
}

std::string provenanceAppNames(const std::vector<Card>& cards) {
    std::vector<std::string> names;
    for (const auto& card : cards) {
        auto provenance = CloudContentProvenance::recorded(card.meta);
        if (!provenance) continue;
        for (const auto& bundleId : provenance->bundleIds) names.push_back(AppDirectory::friendlyName(bundleId));
    }
    return joined(names, " ");
}

std::string corpus(const std::vector<Card>& cards, const Entity& entity, const std::vector<RelatedSubject>& relations) {
    std::vector<std::string> cardLines;
    std::vector<std::string> dates;
    for (const auto& card : cards) {
        cardLines.push_back(card.title + " " + card.body);
        dates.push_back(dateVocabulary(card.occurredAt));
    }
    std::vector<std::string> related;
    for (const auto& subject : relations) related.push_back(subject.otherName + " " + subject.relation);
    const auto& vocabulary = templateVocabulary();
    return joined(cardLines, "\n") + "\n" + entity.name + " " + joined(entity.aliases, " ") + "\n" +
           provenanceAppNames(cards) + "\n" +
           joined(std::vector<std::string>(vocabulary.begin(), vocabulary.end()), " ") + "\n" +
           joined(dates, " ") + "\n" + joined(related, " ");
}

} // namespace

const std::set<std::string>& templateVocabulary() {
    static const std::set<std::string> words{"who",       "relationship", "current", "open",
                                             "last",      "seen",         "goal",    "decisions",
                                             "blockers",  "people",       "mac",     "tavren"};
    return words;
}

bool isGrounded(std::string_view draft, const std::vector<Card>& cards, const Entity& entity,
                const std::vector<RelatedSubject>& relations) {
    if (cards.empty()) return false;
    const std::string source = text::lowercased(corpus(cards, entity, relations));
    for (const auto& number : numbers(draft)) {
        if (source.find(number) == std::string::npos) return false;
    }
    for (const auto& name : candidateNames(draft)) {
        if (source.find(text::lowercased(name)) == std::string::npos) return false;
    }
    return true;
}

std::set<std::string> numbers(std::string_view text) {
    std::set<std::string> out;
    for (auto& piece : split(text, [](char32_t c) { return !isDecimalDigit(c); })) {
        if (text::characterCount(piece) >= 2) out.insert(std::move(piece));
    }
    return out;
}

std::set<std::string> candidateNames(std::string_view text) {
    std::set<std::string> out;
    for (const auto& line : split(text, isNewline)) {
        for (const auto& clause : split(line, isClauseEnd)) {
            bool first = true;
            for (const auto& piece : split(clause, [](char32_t c) { return text::isWhitespace(c); })) {
                std::string word = trimmedToWord(piece);
                if (word.empty()) continue;
                if (first) {
                    first = false;
                    continue;
                }
                if (isNameCandidate(word)) out.insert(std::move(word));
            }
        }
    }
    return out;
}

std::string dateVocabulary(std::int64_t millis) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), icu::Locale::getRoot(), status);
    calendar.setTime(static_cast<UDate>(millis), status);
    const int year = calendar.get(UCAL_YEAR, status);
    const int month = calendar.get(UCAL_MONTH, status) + 1;
    const int day = calendar.get(UCAL_DATE, status);
    if (U_FAILURE(status)) return {};
    std::vector<std::string> words;
    for (int value : {year, month, day}) {
        words.push_back(fmt::format("{}", value));
        words.push_back(fmt::format("{:02d}", value));
    }
    if (month >= 1 && month <= 12) {
        appendMonthNames(words, icu::Locale::getDefault(), month - 1);
        appendMonthNames(words, icu::Locale("en_US_POSIX"), month - 1);
    }
    return joined(words, " ");
}

} // namespace vesk::memory::DossierValidation
