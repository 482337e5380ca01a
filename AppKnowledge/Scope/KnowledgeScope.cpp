#include "AppKnowledge/Scope/KnowledgeScope.h"

#include "Base/Json/Coding.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/URLComponents.h"

namespace vesk::appknowledge {

namespace {

constexpr std::size_t kMaximumBundleIdCharacters = 200;
constexpr std::size_t kMaximumHostCharacters = 253;
constexpr std::size_t kMaximumLabelCharacters = 63;
constexpr std::int64_t kMaximumDisplayNameCharacters = 120;

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isLowerAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool hasDotTrouble(std::string_view value) {
    return value.starts_with('.') || value.ends_with('.') || value.find("..") != std::string_view::npos;
}

/// One label of "(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)".
bool isSafeLabel(std::string_view label) {
    if (label.empty() || label.size() > kMaximumLabelCharacters) return false;
    if (!isLowerAlphanumeric(label.front()) || !isLowerAlphanumeric(label.back())) return false;
    for (char c : label) {
        if (!isLowerAlphanumeric(c) && c != '-') return false;
    }
    return true;
}

} // namespace

KnowledgeScopeValidationError::KnowledgeScopeValidationError(Case errorCase)
    : CaseError(errorCase, std::string(description(errorCase))) {}

std::string_view KnowledgeScopeValidationError::description(Case errorCase) {
    switch (errorCase) {
    case Case::invalidBundleId: return "The application bundle id is invalid.";
    case Case::invalidHost: return "Website knowledge requires a bare host without a path, query, or fragment.";
    case Case::invalidDisplayName: return "The knowledge-scope display name is invalid.";
    }
    return {};
}

KnowledgeScope KnowledgeScope::application(std::string bundleId, std::string appName) {
    return KnowledgeScope(Kind::application, std::move(bundleId), std::move(appName));
}

KnowledgeScope KnowledgeScope::website(std::string host, std::string siteName) {
    return KnowledgeScope(Kind::website, std::move(host), std::move(siteName));
}

std::optional<std::string> KnowledgeScope::bundleId() const {
    if (kind_ == Kind::application) return key_;
    return std::nullopt;
}

std::optional<std::string> KnowledgeScope::websiteHost() const {
    if (kind_ == Kind::website) return key_;
    return std::nullopt;
}

bool KnowledgeScope::isSingleLine(std::string_view text, std::int64_t maximum) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty() || maximum < 0) return false;
    if (trimmed.find('\n') != std::string::npos || trimmed.find('\r') != std::string::npos) return false;
    return text::characterCount(trimmed) <= static_cast<std::size_t>(maximum);
}

bool KnowledgeScope::isSafeBundleId(std::string_view value) {
    if (value.empty() || value.size() > kMaximumBundleIdCharacters || hasDotTrouble(value)) return false;
    if (!isAsciiAlphanumeric(value.front())) return false;
    for (char c : value) {
        if (!isAsciiAlphanumeric(c) && c != '.' && c != '-') return false;
    }
    return true;
}

bool KnowledgeScope::isSafeHost(std::string_view value) {
    if (value.empty() || value.size() > kMaximumHostCharacters || hasDotTrouble(value)) return false;
    if (value.find_first_of(":/?#@") != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = value.find('.', start);
        if (!isSafeLabel(value.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

KnowledgeScope KnowledgeScope::normalized() const {
    std::string name = text::trimmingWhitespaceAndNewlines(name_);
    if (!isSingleLine(name, kMaximumDisplayNameCharacters)) throw ValidationError(ValidationError::Case::invalidDisplayName);
    if (kind_ == Kind::website) {
        std::string host = text::lowercased(text::trimmingWhitespaceAndNewlines(key_));
        if (host.ends_with('.')) host.pop_back();
        if (!isSafeHost(host)) throw ValidationError(ValidationError::Case::invalidHost);
        return website(std::move(host), std::move(name));
    }
    std::string bundle = text::trimmingWhitespaceAndNewlines(key_);
    if (!isSafeBundleId(bundle)) throw ValidationError(ValidationError::Case::invalidBundleId);
    return application(std::move(bundle), std::move(name));
}

std::optional<KnowledgeScope> KnowledgeScope::current(std::optional<std::string_view> bundleId,
                                                      std::optional<std::string_view> appName,
                                                      std::optional<std::string_view> url) {
    auto normalizedOrNothing = [](const KnowledgeScope& scope) -> std::optional<KnowledgeScope> {
        try {
            return scope.normalized();
        } catch (const ValidationError&) {
            return std::nullopt;
        }
    };
    if (url) {
        if (auto parts = kit::URLComponents::parse(*url)) {
            const std::string scheme = parts->scheme ? text::lowercased(*parts->scheme) : std::string();
            const std::optional<std::string> host = parts->host();
            if ((scheme == "http" || scheme == "https") && host && !host->empty()) {
                std::string h = *host;
                if (text::lowercased(h).starts_with("www.")) h = text::dropFirst(h, 4);
                return normalizedOrNothing(website(h, h));
            }
        }
    }
    if (!bundleId || bundleId->empty()) return std::nullopt;
    const std::string name = appName ? std::string(*appName) : std::string(*bundleId);
    return normalizedOrNothing(application(std::string(*bundleId), name));
}

void to_json(json::Value& j, const KnowledgeScope& scope) {
    json::Value payload = json::Value::object();
    if (scope.isWebsite()) {
        payload["host"] = scope.key();
        payload["siteName"] = scope.displayName();
        j = json::encodeCase("website", std::move(payload));
    } else {
        payload["bundleId"] = scope.key();
        payload["appName"] = scope.displayName();
        j = json::encodeCase("application", std::move(payload));
    }
}

void from_json(const json::Value& j, KnowledgeScope& scope) {
    const json::DecodedCase decoded = json::decodeCase(j, {"application", "website"});
    scope = json::scoped(decoded.name, [&] {
        if (decoded.name == "website") {
            return KnowledgeScope::website(json::requireString(decoded.payload, "host"),
                                           json::requireString(decoded.payload, "siteName"));
        }
        return KnowledgeScope::application(json::requireString(decoded.payload, "bundleId"),
                                           json::requireString(decoded.payload, "appName"));
    });
}

} // namespace vesk::appknowledge
