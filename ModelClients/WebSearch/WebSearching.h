#pragma once

// The web-search vocabulary the model layer speaks with the web-access
// subsystem: queries, answers and hits, the web errors, and the one search
// interface. It lives here, below the agent, because the model layer's
// search backends implement it; the web tools and background research use
// the same types.

#include "Base/Core/Error.h"
#include "Base/Time/Date.h"
#include "VeskKit/Services/Metering/TokenUsage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::models {

/// How recent search results must be; the raw value is the case name.
enum class WebFreshness { day, week, month, year, any };

inline constexpr std::array kAllWebFreshness{WebFreshness::day, WebFreshness::week, WebFreshness::month,
                                             WebFreshness::year, WebFreshness::any};

std::string_view toString(WebFreshness freshness);
/// Exact, case-sensitive match of a raw value.
std::optional<WebFreshness> webFreshnessFromString(std::string_view raw);

/// What one search asks for.
struct WebSearchQuery {
    std::string text;
    /// How many results are wanted.
    int count = 0;
    WebFreshness freshness = WebFreshness::any;
    /// Two-letter language code ("en" or "no").
    std::string language;

    bool operator==(const WebSearchQuery&) const = default;
};

/// The host to show for an address: its host lower-cased without one
/// leading "www."; nothing when it does not parse or has no host.
std::optional<std::string> webDisplayHost(std::string_view url);

/// One hit.
struct WebSearchResult {
    std::string title;
    std::string url;
    /// The display host of `url`, empty when it has none.
    std::string host;
    std::string snippet;
    std::optional<std::string> age;

    WebSearchResult(std::string title, std::string url, std::string snippet, std::optional<std::string> age = {});

    bool operator==(const WebSearchResult&) const = default;
};

/// The model usage a model-backed search spent.
struct WebSearchUsage {
    std::string model;
    kit::TokenUsage tokens;
    int searchCalls = 0;

    bool operator==(const WebSearchUsage&) const = default;
};

/// The result of one search.
struct WebSearchAnswer {
    std::string query;
    std::optional<std::string> directAnswer;
    std::vector<WebSearchResult> results;
    Date fetchedAt;
    bool servedFromCache = false;
    std::optional<WebSearchUsage> usage;

    bool operator==(const WebSearchAnswer&) const = default;
};

/// The cases of WebAccessError.
enum class WebAccessErrorCase {
    unsupportedContent,
    notConfigured,
    unavailable,
    invalidResponse,
    rateLimited,
    blockedAddress,
    tooLarge,
    emptyPage,
};

inline constexpr std::pair<WebAccessErrorCase, std::string_view> kWebAccessErrorCaseRaw[] = {
    {WebAccessErrorCase::unsupportedContent, "unsupportedContent"},
    {WebAccessErrorCase::notConfigured, "notConfigured"},
    {WebAccessErrorCase::unavailable, "unavailable"},
    {WebAccessErrorCase::invalidResponse, "invalidResponse"},
    {WebAccessErrorCase::rateLimited, "rateLimited"},
    {WebAccessErrorCase::blockedAddress, "blockedAddress"},
    {WebAccessErrorCase::tooLarge, "tooLarge"},
    {WebAccessErrorCase::emptyPage, "emptyPage"},
};

constexpr std::string_view toString(WebAccessErrorCase errorCase) { return rawCode(kWebAccessErrorCaseRaw, errorCase); }

/// The failures of searches and page reads. `what()` is the description
/// the tools show the model as it stands.
class WebAccessError : public CaseError<WebAccessErrorCase> {
public:
    explicit WebAccessError(Case errorCase);
    /// `kind` names the content received ("a PDF document").
    static WebAccessError unsupportedContent(std::string kind);

    const std::string& payload() const noexcept { return payload_; }

    friend bool operator==(const WebAccessError& a, const WebAccessError& b) noexcept {
        return a.errorCase() == b.errorCase() && a.payload_ == b.payload_;
    }

private:
    WebAccessError(Case errorCase, std::string payload);
    std::string payload_;
};

/// A web search backend. Implementations are used from many tasks at once.
class WebSearching {
public:
    virtual ~WebSearching() = default;
    /// Throws WebAccessError, ModelServiceFailure or CancellationError when
    /// no answer can be given.
    virtual WebSearchAnswer search(const WebSearchQuery& query) = 0;
};

} // namespace vesk::models
