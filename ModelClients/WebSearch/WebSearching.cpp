#include "ModelClients/WebSearch/WebSearching.h"

#include "Base/Json/Enum.h"
#include "Platform/Http/URL.h"

namespace vesk::models {

namespace {

constexpr std::pair<WebFreshness, std::string_view> kFreshnessRaw[] = {
    {WebFreshness::day, "day"},     {WebFreshness::week, "week"}, {WebFreshness::month, "month"},
    {WebFreshness::year, "year"},   {WebFreshness::any, "any"},
};
constexpr json::EnumTable<WebFreshness> kFreshnessTable{"WebFreshness", kFreshnessRaw};

std::string description(WebAccessErrorCase errorCase, const std::string& payload) {
    switch (errorCase) {
    case WebAccessErrorCase::unsupportedContent:
        return "That page is " + payload + ", which cannot be read as text.";
    case WebAccessErrorCase::notConfigured:
        return "Web lookups are unavailable because Rezovode ZI is not configured in this build.";
    case WebAccessErrorCase::unavailable: return "The web is not reachable right now.";
    case WebAccessErrorCase::invalidResponse: return "The search service returned unreadable data.";
    case WebAccessErrorCase::rateLimited: return "The search service is rate limiting. Try again shortly.";
    case WebAccessErrorCase::blockedAddress: return "That address is not a public web page.";
    case WebAccessErrorCase::tooLarge: return "That page is too large to read.";
    case WebAccessErrorCase::emptyPage: return "That page had no readable text.";
    }
    return {};
}

} // namespace

std::string_view toString(WebFreshness freshness) { return kFreshnessTable.toString(freshness); }

std::optional<WebFreshness> webFreshnessFromString(std::string_view raw) { return kFreshnessTable.fromString(raw); }

std::optional<std::string> webDisplayHost(std::string_view url) {
    const auto parsed = platform::URL::parse(url);
    if (!parsed || parsed->host().empty()) return std::nullopt;
    std::string host = parsed->host();
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

WebSearchResult::WebSearchResult(std::string title, std::string url, std::string snippet,
                                 std::optional<std::string> age)
    : title(std::move(title)), url(std::move(url)), snippet(std::move(snippet)), age(std::move(age)) {
    host = webDisplayHost(this->url).value_or("");
}

WebAccessError::WebAccessError(Case errorCase) : WebAccessError(errorCase, {}) {}

WebAccessError::WebAccessError(Case errorCase, std::string payload)
    : CaseError(errorCase, description(errorCase, payload)), payload_(std::move(payload)) {}

WebAccessError WebAccessError::unsupportedContent(std::string kind) {
    return WebAccessError(Case::unsupportedContent, std::move(kind));
}

} // namespace vesk::models
