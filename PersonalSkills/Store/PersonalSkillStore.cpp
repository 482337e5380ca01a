#include "PersonalSkills/Store/PersonalSkillStore.h"

#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace vesk::skills {

namespace {

constexpr std::array<std::pair<PersonalSkillDomain, std::string_view>, 5> kDomains{{
    {PersonalSkillDomain::writingEmail, "writing-email"},
    {PersonalSkillDomain::writingMessages, "writing-messages"},
    {PersonalSkillDomain::writingSocial, "writing-social"},
    {PersonalSkillDomain::formattingDocs, "formatting-docs"},
    {PersonalSkillDomain::preferencesGeneral, "preferences-general"},
}};

constexpr std::array<std::string_view, 13> kReasons{
    "empty_change",          "invalid_section",         "unsafe_content",
    "grounded_candidate_required", "insufficient_independent_evidence", "unsafe_evidence_source",
    "agent_draft_echo",      "no_matching_agent_draft", "unchanged_agent_draft",
    "lower_trust_conflict",  "invalid_conclusion",      "invalid_private_evidence",
    "duplicate_evidence"};

constexpr std::array<std::string_view, 8> kQuotationMarks{"\"", "'", "\u201C", "\u201D",
                                                          "\u2018", "\u2019", "\u00AB", "\u00BB"};
constexpr std::array<std::string_view, 5> kBullets{"-", "*", "\u2022", "\u2013", "\u2014"};
// Ways a rule reports who said it rather than stating the preference.
constexpr std::array<std::string_view, 8> kAttributions{"user said", "you said", "i said", "the user",
                                                        "user's complaint", "brukeren sa", "du sa", "jeg sa"};

bool hasControlCharacters(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        if (u_iscntrl(static_cast<UChar32>(decoded.scalar)) && decoded.scalar != '\n') return true;
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    return false;
}

std::string spacingFolded(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text::lowercased(text::trimmingWhitespaceAndNewlines(text))) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

bool isOneSentence(std::string_view rule) {
    // A sentence end followed by more text means a second sentence.
    for (std::size_t i = 0; i + 1 < rule.size(); ++i) {
        if ((rule[i] == '.' || rule[i] == '!' || rule[i] == '?') && (rule[i + 1] == ' ' || rule[i + 1] == '\n')) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view toString(PersonalSkillDomain domain) {
    for (const auto& [d, raw] : kDomains) {
        if (d == domain) return raw;
    }
    return {};
}

std::optional<PersonalSkillDomain> personalSkillDomainFromString(std::string_view raw) {
    for (const auto& [d, text] : kDomains) {
        if (text == raw) return d;
    }
    return std::nullopt;
}

std::string_view toString(PersonalSkillRejectionReason reason) { return kReasons[static_cast<std::size_t>(reason)]; }

std::optional<std::string> PersonalSkillRuleNormalizer::normalizedConclusion(std::string_view rule,
                                                                             std::string_view evidenceQuote) {
    std::string text = text::trimmingWhitespaceAndNewlines(rule);
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto bullet : kBullets) {
            if (text.starts_with(bullet)) {
                text = text::trimmingWhitespaceAndNewlines(std::string_view(text).substr(bullet.size()));
                stripped = true;
            }
        }
    }
    for (const auto mark : kQuotationMarks) {
        if (text.starts_with(mark)) text.erase(0, mark.size());
        if (text.ends_with(mark)) text.erase(text.size() - mark.size());
    }
    text = text::trimmingWhitespaceAndNewlines(text);
    if (!text.ends_with(".")) text += ".";

    const auto length = text::characterCount(text);
    if (length < 8 || length > 180 || PersonalSkillRuleNormalizer::wordCount(text) < 2 || hasControlCharacters(text) || !isOneSentence(text)) {
        return std::nullopt;
    }
    const auto lower = text::lowercased(text);
    for (const auto attribution : kAttributions) {
        if (lower.find(attribution) != std::string::npos) return std::nullopt;
    }

    const auto evidence = text::trimmingWhitespaceAndNewlines(evidenceQuote);
    const auto evidenceLength = text::characterCount(evidence);
    if (evidenceLength < 8 || evidenceLength > 500 || hasControlCharacters(evidence)) return std::nullopt;
    if (spacingFolded(rule) == spacingFolded(evidenceQuote) || spacingFolded(text) == spacingFolded(evidence)) {
        return std::nullopt;
    }
    return text;
}

std::size_t PersonalSkillRuleNormalizer::wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(decoded.scalar));
        const bool letter = (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        if (letter && !inWord) ++words;
        inWord = letter;
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    return words;
}

} // namespace vesk::skills
