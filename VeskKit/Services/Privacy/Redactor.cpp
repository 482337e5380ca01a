#include "VeskKit/Services/Privacy/Redactor.h"

#include "Base/Text/Regex.h"
#include "Base/Text/Unicode.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <optional>

namespace vesk::kit {

namespace {

using Validator = bool (*)(std::string_view);

struct RuleDefinition {
    std::string_view category;
    std::string_view pattern;
    std::optional<std::size_t> captureGroup;
    Validator validator = nullptr;
};

// The rules, in the order they run. Order is behaviour: a later rule sees the
// placeholders of the earlier ones (a PASSWORD match swallows a placeholder in
// its value), and the category counters run on across rules.
const std::array<RuleDefinition, 22> kRuleDefinitions{{
    {"CARD", R"re(\b\d(?:[ -]?\d){12,18}\b)re", std::nullopt, &Redactor::luhnValid},
    {"IBAN", R"re(\b[A-Z]{2}\d{2}[A-Z0-9]{11,30}\b)re", std::nullopt, nullptr},
    {"FNR", R"re(\b\d{11}\b)re", std::nullopt, &Redactor::fnrPlausible},
    // Secret and publishable API keys ("sk-", "pk-"; also the "sk-ant-" keys).
    {"SECRET", R"re(\b(?:sk|pk)-[A-Za-z0-9_\-]{16,}\b)re", std::nullopt, nullptr},
    {"SECRET", R"re(\bapikey_[A-Za-z0-9_\-]{32,}\b)re", std::nullopt, nullptr},
    // GitHub personal, OAuth and server-to-server tokens, fine-grained PATs.
    {"SECRET", R"re(\b(?:ghp|gho|ghs|github_pat)_[A-Za-z0-9_]{16,}\b)re", std::nullopt, nullptr},
    // Slack bot, app, user, refresh, workspace and session tokens.
    {"SECRET", R"re(\bxox[baprso]-[A-Za-z0-9\-]{10,}\b)re", std::nullopt, nullptr},
    // AWS access key IDs of long-term keys.
    {"SECRET", R"re(\bAKIA[A-Z0-9]{16}\b)re", std::nullopt, nullptr},
    {"SECRET", R"re(\b(VESK_CONNECTOR_TOKEN[\"']?\s*(?:=|:)\s*[\"']?)([A-Fa-f0-9]{64})\b)re", 2, nullptr},
    {"SECRET", R"re(\b((?i:Bearer)\s+)([A-Fa-f0-9]{64})\b)re", 2, nullptr},
    {"JWT", R"re(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b)re", std::nullopt, nullptr},
    {"PASSWORD", R"re((?i)(?:password|passord|passphrase|pwd|adgangskode|lösenord)\s*[:=]\s*\S+)re", std::nullopt,
     nullptr},
    // Google API keys.
    {"SECRET", R"re(\bAIza[A-Za-z0-9_\-]{35}\b)re", std::nullopt, nullptr},
    // AWS access key IDs of temporary (security-token) credentials.
    {"SECRET", R"re(\bASIA[A-Z0-9]{16}\b)re", std::nullopt, nullptr},
    // Replicate, Hugging Face, Stripe live secret, restricted and publishable keys.
    {"SECRET", R"re(\b(?:r8_|hf_|sk_live_|rk_live_|pk_live_)[A-Za-z0-9]{16,}\b)re", std::nullopt, nullptr},
    // GitLab personal access tokens.
    {"SECRET", R"re(\bglpat-[A-Za-z0-9_\-]{16,}\b)re", std::nullopt, nullptr},
    // npm access tokens.
    {"SECRET", R"re(\bnpm_[A-Za-z0-9]{36}\b)re", std::nullopt, nullptr},
    {"SECRET", R"re((?i)\b((?:api[ _-]?key|secret|token|auth)\s*[:=]\s*[\"']?)([A-Za-z0-9_\-]{24,})\b)re", 2,
     nullptr},
    // A PEM private key, whole: the BEGIN line, the body and the END line of
    // the same label, or everything to the end of the text when the END line
    // is missing. No word boundaries.
    {"SECRET", R"re(-----BEGIN ([A-Z ]*)PRIVATE KEY-----[\s\S]*?(?:-----END \1PRIVATE KEY-----|\z))re", std::nullopt,
     nullptr},
    {"SSN", R"re(\b\d{3}-\d{2}-\d{4}\b)re", std::nullopt, nullptr},
    {"NIN", R"re(\b[A-CEGHJ-PR-TW-Z]{2}\d{6}[A-D]\b)re", std::nullopt, nullptr},
    {"PERSONNUMMER", R"re(\b(?:19|20)?\d{6}[-+]?\d{4}\b)re", std::nullopt, &Redactor::swedishPersonnummerPlausible},
}};

struct CompiledRule {
    std::string_view category;
    Regex regex;
    std::optional<std::size_t> captureGroup;
    Validator validator;
};

// Compiled once, on first use; a pattern ICU refuses is left out (its rule is
// skipped without a report).
const std::vector<CompiledRule>& compiledRules() {
    static const std::vector<CompiledRule> rules = [] {
        std::vector<CompiledRule> compiled;
        compiled.reserve(kRuleDefinitions.size());
        for (const auto& rule : kRuleDefinitions) {
            try {
                compiled.push_back({rule.category, Regex(rule.pattern), rule.captureGroup, rule.validator});
            } catch (const RegexError&) {
            }
        }
        return compiled;
    }();
    return rules;
}

/// The values of the Unicode decimal digits of the text (the digits `\d`
/// matches), in order; every other character is skipped.
std::vector<int> decimalDigits(std::string_view text) {
    std::vector<int> digits;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeScalar(text, offset);
        offset += decoded.length;
        if (u_charType(static_cast<UChar32>(decoded.scalar)) == U_DECIMAL_DIGIT_NUMBER) {
            digits.push_back(u_charDigitValue(static_cast<UChar32>(decoded.scalar)));
        }
    }
    return digits;
}

/// Luhn sum over the digits, counting from the rightmost as the first and
/// doubling every second one.
bool luhnSumValid(const std::vector<int>& digits) {
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubled) {
            value *= 2;
            if (value > 9) value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

/// A plain decimal number of ASCII digits (the form an integer parser
/// accepts), or nothing.
std::optional<int> asciiNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// The byte offsets of the first `count` scalars, plus the end; nothing when
/// the text has a different number of scalars than `count`.
std::optional<std::vector<std::size_t>> scalarOffsets(std::string_view text, std::size_t count) {
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    while (offset < text.size()) {
        offsets.push_back(offset);
        offset += text::decodeScalar(text, offset).length;
    }
    if (offsets.size() != count) return std::nullopt;
    offsets.push_back(text.size());
    return offsets;
}

} // namespace

std::vector<std::string> Redactor::Report::categories() const {
    std::vector<std::string> names;
    names.reserve(maskedCounts.size());
    for (const auto& [category, count] : maskedCounts) names.push_back(category);
    return names;
}

std::string Redactor::Report::json() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [category, count] : maskedCounts) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += category;
        out += "\":";
        out += std::to_string(count);
    }
    out += '}';
    return out;
}

std::string Redactor::placeholder(std::string_view category, int n) {
    std::string out = "\u27E8";
    out += category;
    out += ':';
    out += std::to_string(n);
    out += "\u27E9";
    return out;
}

Redactor::Result Redactor::redact(std::string_view input) const {
    Result result{.text = std::string(input), .report = {}, .lookup = {}};
    for (const auto& rule : compiledRules()) {
        const auto matches = rule.regex.allMatches(result.text);
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            const std::size_t group = rule.captureGroup.value_or(0);
            if (group >= it->groups.size() || !it->groups[group].matched) continue;
            const RegexGroup& span = it->groups[group];
            if (span.begin > span.end || span.end > result.text.size()) continue;
            if (rule.validator && !rule.validator(span.text)) continue;

            int& count = result.report.maskedCounts[std::string(rule.category)];
            const int n = count + 1;
            std::string marker = placeholder(rule.category, n);
            result.lookup[marker] = span.text;
            result.text.replace(span.begin, span.end - span.begin, marker);
            count = n;
        }
    }
    return result;
}

bool Redactor::luhnValid(std::string_view text) {
    const auto digits = decimalDigits(text);
    if (digits.size() < 13) return false;
    return luhnSumValid(digits);
}

bool Redactor::fnrPlausible(std::string_view text) {
    const auto offsets = scalarOffsets(text, 11);
    if (!offsets) return false;
    const auto& at = *offsets;
    auto day = asciiNumber(text.substr(at[0], at[2] - at[0]));
    auto month = asciiNumber(text.substr(at[2], at[4] - at[2]));
    if (!day || !month) return false;
    if (*day > 40) *day -= 40;
    if (*month > 40) *month -= 40;
    return *day >= 1 && *day <= 31 && *month >= 1 && *month <= 12;
}

bool Redactor::swedishPersonnummerPlausible(std::string_view text) {
    auto digits = decimalDigits(text);
    if (digits.size() == 12) {
        digits.erase(digits.begin(), digits.begin() + 2);
    } else if (digits.size() != 10) {
        return false;
    }
    const int month = digits[2] * 10 + digits[3];
    const int day = digits[4] * 10 + digits[5];
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    // Ten digits: doubling the first, third, ... ninth is doubling every
    // second digit counted from the right, so the common Luhn sum applies.
    return luhnSumValid(digits);
}

} // namespace vesk::kit
