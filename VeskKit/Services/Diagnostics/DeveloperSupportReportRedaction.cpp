#include "VeskKit/Services/Diagnostics/DeveloperSupportReportRedaction.h"

#include "Base/Text/Regex.h"
#include "VeskKit/Services/Privacy/Redactor.h"

#include <set>

namespace vesk::kit {

namespace {

/// One rule: every match of `pattern` replaced by `replacement`. A pattern
/// that does not compile leaves the text to the next rule.
std::string replacing(const std::string& text, std::string_view pattern, std::string_view replacement) {
    try {
        return Regex(pattern).replaceAll(text, replacement);
    } catch (const RegexError&) {
        return text;
    }
}

std::string literal(std::string_view marker) { return Regex::escapedTemplate(marker); }

constexpr std::string_view kPrivateKeyBlock =
    "(?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.*?(?:-----END [A-Z ]*PRIVATE KEY-----|$)";
constexpr std::string_view kInlineMedia = "(?i)data:(?:image|audio)/[a-z0-9.+-]+;base64,[a-z0-9+/=]+";
constexpr std::string_view kBearer = "(?i)\\bBearer\\s+[A-Za-z0-9._~+/=-]{8,}";
constexpr std::string_view kCredentialAssignment =
    "(?i)\\b(?:authorization|api[_-]?key|access[_-]?token|auth[_-]?token|client[_-]?secret|secret|password|"
    "passord|cookie|session[_-]?token)\\b\\s*[:=]\\s*[^\\s,\\n]+";
constexpr std::string_view kCredentialQuery = "(?i)([?&](?:token|api_key|key|password|secret)=)[^&#\\s]+";
/// An "Authorization" header (plain, quoted or as a JSON member) with the
/// Basic scheme; group 1 is the credential.
constexpr std::string_view kBasicCredential =
    "(?i)\\bauthorization\\b[\"']?\\s*[:=]\\s*[\"']?\\s*Basic\\s+([A-Za-z0-9+/._~-]+=*)";
/// A quoted JSON member whose key names a password, secret or token, with a
/// quoted value; the value alone is replaced.
constexpr std::string_view kQuotedSecretMember =
    "(?i)(\"[A-Za-z0-9_.-]*(?:password|passord|secret|token)[A-Za-z0-9_.-]*\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*(\")";

/// Step 4 as the rules stand; their order matters (later rules see the output
/// of earlier ones).
std::string removingGenericSecrets(const std::string& text) {
    std::string out = replacing(text, kBearer, "Bearer " + literal(DeveloperSupportReportRedaction::kSecretMarker));
    out = replacing(out, kCredentialAssignment, literal(DeveloperSupportReportRedaction::kSecretMarker));
    return replacing(out, kCredentialQuery, "$1" + literal(DeveloperSupportReportRedaction::kSecretMarker));
}

/// Step 5. The assignment rule replaces "Authorization: Basic" and stops at
/// the space, so the credential itself is found in the text as it entered
/// step 4 and every occurrence of it is masked in the result.
std::string removingMissedSecrets(const std::string& beforeGenericRules, std::string text) {
    std::set<std::string> credentials;
    try {
        const Regex basic(kBasicCredential);
        for (const auto& match : basic.allMatches(beforeGenericRules)) {
            if (match.groups.size() > 1 && match.groups[1].text.size() >= 4) {
                credentials.insert(match.groups[1].text);
            }
        }
    } catch (const RegexError&) {
    }
    for (const auto& credential : credentials) {
        text = replacing(text, Regex::escapedPattern(credential),
                         literal(DeveloperSupportReportRedaction::kSecretMarker));
    }
    return replacing(text, kQuotedSecretMember, "$1" + literal(DeveloperSupportReportRedaction::kSecretMarker) + "$2");
}

} // namespace

std::string DeveloperSupportReportRedaction::redactedDiagnosticText(std::string_view text) {
    std::string out = replacing(std::string(text), kPrivateKeyBlock, literal(kPrivateKeyMarker));
    out = Redactor().redact(out).text;
    out = replacing(out, kInlineMedia, literal(kMediaMarker));
    const std::string beforeGenericRules = out;
    out = removingGenericSecrets(out);
    return removingMissedSecrets(beforeGenericRules, std::move(out));
}

} // namespace vesk::kit
