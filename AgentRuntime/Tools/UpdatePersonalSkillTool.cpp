#include "AgentRuntime/Tools/UpdatePersonalSkillTool.h"

#include "AgentRuntime/Tools/MemoryToolInput.h"
#include "AgentRuntime/Tools/ToolError.h"
#include "AgentRuntime/Tools/ToolInput.h"
#include "Base/Identifiers/UUIDv7.h"
#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Normalization.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"

#include <unicode/uchar.h>

#include <array>
#include <exception>
#include <vector>

namespace vesk::agent {

namespace {

constexpr const char* kFieldsReason = "missing/invalid domain, section, rule, or evidence_quote";
constexpr const char* kEvidenceReason =
    "evidence_quote must be an exact lasting-preference span from the current user message";
constexpr const char* kRuleReason = "rule must be one short neutral conclusion and must not repeat evidence_quote";

constexpr std::array<std::string_view, 16> kStopPhrases{
    "ikke lær",     "ikke lagre",      "ikke husk",      "ikke lær deg", "do not learn",   "don't learn",
    "do not save",  "don't save",      "do not remember", "don't remember", "nettsiden sier", "skjermen sier",
    "website says", "screen says",     "the page says",  "quoted text"};
constexpr std::array<std::string_view, 26> kLastingMarkers{
    "fra nå av",   "jeg foretrekker", "jeg liker at", "jeg bruker alltid", "jeg skriver alltid", "jeg avslutter alltid",
    "jeg vil alltid", "aldri bruk",   "husk at jeg", "min skrivestil",    "min stil",           "ikke bruk",
    "slutt å",     "hver gang",       "from now on", "i always",          "i never",            "i prefer",
    "i like my",   "remember that i", "my writing style", "my style",     "don't use",          "do not use",
    "stop using",  "whenever"};
constexpr std::array<std::string_view, 4> kLeadingWords{"always ", "never ", "alltid ", "aldri "};
constexpr std::array<char32_t, 8> kQuotationMarks{U'"', U'\'', U'\u201C', U'\u201D', U'\u2018', U'\u2019', U'\u00AB', U'\u00BB'};

constexpr auto kFold = text::FoldingOptions::caseInsensitive | text::FoldingOptions::diacriticInsensitive;

bool isSpace(char32_t scalar) { return text::isWhitespaceOrNewline(scalar); }

} // namespace

const TaskLocal<std::optional<std::string>>& TrustedPersonalSkillTurn::userUtterance() {
    static const TaskLocal<std::optional<std::string>> local;
    return local;
}

UpdatePersonalSkillTool::UpdatePersonalSkillTool(std::shared_ptr<skills::PersonalSkillStore> skills,
                                                 std::shared_ptr<memory::MemoryStore> store,
                                                 std::shared_ptr<const Clock> clock)
    : CatalogueTool("update_personal_skill"), skills_(std::move(skills)), store_(std::move(store)),
      clock_(std::move(clock)) {}

std::string UpdatePersonalSkillTool::execute(std::string_view inputJSON, const std::optional<UserGestureToken>&) const {
    return perform(inputJSON).output;
}

ToolExecutionReceipt UpdatePersonalSkillTool::executeWithReceipt(std::string_view inputJSON,
                                                                 const std::optional<UserGestureToken>&) const {
    return perform(inputJSON);
}

std::string UpdatePersonalSkillTool::normalized(std::string_view text) {
    const auto composed = text::normalized(text::lowercased(text));
    std::string out;
    bool pendingSpace = false;
    for (std::size_t offset = 0; offset < composed.size();) {
        const auto decoded = text::decodeScalar(composed, offset);
        if (text::isWhitespace(decoded.scalar) || text::isWhitespaceOrNewline(decoded.scalar)) {
            pendingSpace = true;
        } else {
            if (pendingSpace && !out.empty()) out += ' ';
            pendingSpace = false;
            out.append(composed, offset, decoded.length);
        }
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    return text::trimmingWhitespaceAndNewlines(out);
}

std::optional<UpdatePersonalSkillTool::Span> UpdatePersonalSkillTool::exactUserSpanRange(std::string_view quote,
                                                                                           std::string_view utterance) {
    const auto trimmed = text::trimmingWhitespaceAndNewlines(quote);
    const auto length = text::characterCount(trimmed);
    if (length < 8 || length > 500 || skills::PersonalSkillRuleNormalizer::wordCount(trimmed) < 2) return std::nullopt;

    // Fold the utterance character by character, remembering where each
    // folded character came from, so a match maps back to original bytes.
    const auto needle = text::folding(trimmed, kFold, "");
    if (needle.empty()) return std::nullopt;
    std::string folded;
    std::vector<std::size_t> foldedStarts;  // folded byte offset of each character
    std::vector<std::size_t> originalStarts;
    std::size_t offset = 0;
    for (const auto character : text::characters(utterance)) {
        foldedStarts.push_back(folded.size());
        originalStarts.push_back(offset);
        folded += text::folding(character, kFold, "");
        offset += character.size();
    }
    foldedStarts.push_back(folded.size());
    originalStarts.push_back(utterance.size());

    for (std::size_t i = 0; i + 1 < foldedStarts.size(); ++i) {
        if (folded.compare(foldedStarts[i], needle.size(), needle) != 0) continue;
        const auto endFolded = foldedStarts[i] + needle.size();
        for (std::size_t j = i + 1; j < foldedStarts.size(); ++j) {
            if (foldedStarts[j] == endFolded) return Span{originalStarts[i], originalStarts[j]};
            if (foldedStarts[j] > endFolded) break;
        }
    }
    return std::nullopt;
}

bool UpdatePersonalSkillTool::isVisiblyQuoted(Span span, std::string_view utterance) {
    const auto isQuote = [](char32_t scalar) {
        return std::find(kQuotationMarks.begin(), kQuotationMarks.end(), scalar) != kQuotationMarks.end();
    };
    std::size_t before = std::min(span.begin, utterance.size());
    while (before > 0) {
        const auto start = text::previousScalarStart(utterance, before);
        const auto scalar = text::decodeScalar(utterance, start).scalar;
        if (!isSpace(scalar)) {
            if (isQuote(scalar)) return true;
            break;
        }
        before = start;
    }
    for (std::size_t after = std::min(span.end, utterance.size()); after < utterance.size();) {
        const auto decoded = text::decodeScalar(utterance, after);
        if (!isSpace(decoded.scalar)) return isQuote(decoded.scalar);
        after += std::max<std::size_t>(decoded.length, 1);
    }
    return false;
}

bool UpdatePersonalSkillTool::isExplicitLastingCorrection(std::string_view utterance, std::string_view evidenceQuote,
                                                          Span range) {
    const auto normalizedUtterance = normalized(utterance);
    for (const auto phrase : kStopPhrases) {
        if (normalizedUtterance.find(phrase) != std::string::npos) return false;
    }
    if (isVisiblyQuoted(range, utterance)) return false;
    const auto leadIn = text::suffix(utterance.substr(0, std::min(range.begin, utterance.size())), 120);
    const auto joined = normalized(leadIn + " " + std::string(evidenceQuote));
    for (const auto marker : kLastingMarkers) {
        if (joined.find(marker) != std::string::npos) return true;
    }
    for (const auto word : kLeadingWords) {
        if (joined.starts_with(word)) return true;
    }
    return false;
}

bool UpdatePersonalSkillTool::isTrustedReplacement(const std::optional<std::string>& replaces,
                                                   std::string_view utterance) {
    if (!replaces) return true;
    const auto trimmed = text::trimmingWhitespaceAndNewlines(*replaces);
    if (trimmed.empty()) return true;
    return exactUserSpanRange(trimmed, utterance).has_value();
}

std::optional<std::string> UpdatePersonalSkillTool::auditDetail(skills::PersonalSkillDomain domain,
                                                                std::string_view section, std::string_view status) {
    try {
        json::Value detail = {{"domain", text::prefix(skills::toString(domain), 80)},
                              {"section", text::prefix(section, 80)},
                              {"status", std::string(status)}};
        return json::write(detail);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ToolExecutionReceipt UpdatePersonalSkillTool::perform(std::string_view inputJSON) const {
    const auto input = ToolInput::decode(inputJSON);
    const auto rawDomain = stringMember(input, "domain");
    const auto domain = rawDomain ? skills::personalSkillDomainFromString(*rawDomain) : std::nullopt;
    const auto section = stringMember(input, "section");
    const auto rule = stringMember(input, "rule");
    const auto evidence = stringMember(input, "evidence_quote");
    if (!domain || !section || !rule || !evidence) throw ToolError::badInput(kFieldsReason);

    const auto utterance = TrustedPersonalSkillTurn::userUtterance().get();
    if (!utterance) throw ToolError::badInput(kEvidenceReason);
    const auto range = exactUserSpanRange(*evidence, *utterance);
    if (!range || !isExplicitLastingCorrection(*utterance, *evidence, *range)) {
        throw ToolError::badInput(kEvidenceReason);
    }
    const auto replaces = stringMember(input, "replaces");
    if (!isTrustedReplacement(replaces, *utterance)) throw ToolError::badInput(kEvidenceReason);
    if (!skills::PersonalSkillRuleNormalizer::normalizedConclusion(*rule, *evidence)) {
        throw ToolError::badInput(kRuleReason);
    }

    const auto now = clock_->now();
    const skills::PersonalSkillExplicitCorrection correction{UUIDv7::generate(now), *domain, *section, *rule,
                                                            *evidence, replaces, now};
    const auto disposition = skills_->updateExplicitCorrection(correction);

    std::string status;
    std::string output;
    std::optional<ToolMutationEffect> effect;
    switch (disposition.kind) {
    case skills::PersonalSkillUpdateDisposition::Kind::applied:
        status = "applied";
        output = "Writing preference updated \u2713";
        effect = ToolMutationEffect::personalSkillUpdated();
        break;
    case skills::PersonalSkillUpdateDisposition::Kind::queued:
        status = "queued";
        output = "Writing preference queued for safe consolidation (position " + std::to_string(disposition.position) +
                 ") \u2713";
        effect = ToolMutationEffect::personalSkillQueued();
        break;
    case skills::PersonalSkillUpdateDisposition::Kind::rejected:
        status = "rejected:" + std::string(skills::toString(disposition.reason));
        output = "That preference was not saved because it did not pass the local skill guard.";
        break;
    }

    try {
        store_->appendAudit(kit::AuditLogEntry(UUIDv7::generate(now), now.unixMillis(), "personal_skill_update",
                                               std::nullopt, {}, auditDetail(*domain, *section, status)));
    } catch (const std::exception&) {
        // The preference is stored; a lost audit line does not undo it.
    }

    ToolExecutionReceipt receipt(std::move(output));
    receipt.committedEffect = std::move(effect);
    return receipt;
}

} // namespace vesk::agent
