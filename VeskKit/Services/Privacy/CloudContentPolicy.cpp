#include "VeskKit/Services/Privacy/CloudContentPolicy.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Unicode.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/URLComponents.h"

#include <algorithm>

namespace vesk::kit {

namespace {

constexpr std::string_view kBundleIdsKey = "blockedBundleIds";
constexpr std::string_view kPatternsKey = "blockedURLPatterns";

bool isStringArray(const json::Value& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const json::Value& v) { return v.is_string(); });
}

/// The lenient list reading of the JSON coding: anything but an array of
/// strings is an empty list.
std::vector<std::string> lenientList(const json::Value& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !isStringArray(*it)) return {};
    return it->get<std::vector<std::string>>();
}

/// The strict list reading of the outbound reader: missing, or an empty
/// object, is an empty list; anything else must be an array of strings.
std::optional<std::vector<std::string>> strictList(const json::Value& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::vector<std::string>{};
    if (it->is_object() && it->empty()) return std::vector<std::string>{};
    if (!isStringArray(*it)) return std::nullopt;
    return it->get<std::vector<std::string>>();
}

bool endsWithDotted(std::string_view host, std::string_view suffix) {
    return host.size() > suffix.size() && host.ends_with(suffix) &&
           host[host.size() - suffix.size() - 1] == '.';
}

} // namespace

CloudContentPolicy::CloudContentPolicy(const std::vector<std::string>& bundleIds,
                                       const std::vector<std::string>& patterns)
    : blockedBundleIds(CloudContentProvenance::normalizedList(bundleIds)),
      blockedURLPatterns(CloudContentProvenance::normalizedList(patterns)) {}

std::optional<CloudContentPolicy> CloudContentPolicy::decodeForOutbound(const std::optional<std::string>& text) {
    if (!text) return CloudContentPolicy{};
    json::Value object;
    try {
        object = json::parse(*text);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    if (!object.is_object()) return std::nullopt;
    auto bundleIds = strictList(object, kBundleIdsKey);
    auto patterns = strictList(object, kPatternsKey);
    if (!bundleIds || !patterns) return std::nullopt;
    return CloudContentPolicy(*bundleIds, *patterns);
}

CloudContentPolicy CloudContentPolicy::decode(const std::optional<std::string>& text) {
    if (!text) return {};
    try {
        return json::decode<CloudContentPolicy>(json::parse(*text));
    } catch (const json::JsonError&) {
        return {};
    }
}

std::string CloudContentPolicy::encoded() const {
    const CloudContentPolicy normalized(blockedBundleIds, blockedURLPatterns);
    nlohmann::json j;
    to_json(j, normalized);
    std::string out = json::write(j, json::WriteOptions::canonical());
    if (!text::isValidUTF8(out)) {
        throw json::JsonError(json::JsonError::Case::invalidValue,
                              "Cloud content policy did not encode as UTF-8");
    }
    return out;
}

bool CloudContentPolicy::isBlockedBundleId(std::string_view bundleId) const {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(bundleId);
    if (trimmed.empty()) return false;
    const std::string lowered = text::lowercased(trimmed);
    // A plain prefix: "com.example" also blocks "com.examplesoft.app".
    return std::any_of(blockedBundleIds.begin(), blockedBundleIds.end(),
                       [&](const std::string& blocked) { return lowered.starts_with(blocked); });
}

bool CloudContentPolicy::isBlockedURL(std::string_view url) const {
    std::optional<std::string> host;
    if (auto components = URLComponents::parse(url)) {
        if (components->percentEncodedHost) host = text::lowercased(*components->percentEncodedHost);
    }
    for (const std::string& pattern : blockedURLPatterns) {
        if (host && (*host == pattern || endsWithDotted(*host, pattern))) return true;
        if (url.find(pattern) != std::string_view::npos) return true;
    }
    return false;
}

bool CloudContentPolicy::allows(const std::optional<std::string>& bundleId,
                                const std::optional<std::string>& url) const {
    if (bundleId && isBlockedBundleId(*bundleId)) return false;
    if (url) {
        const std::string trimmed = text::trimmingWhitespaceAndNewlines(*url);
        if (!trimmed.empty() && isBlockedURL(text::lowercased(trimmed))) return false;
    }
    return true;
}

std::optional<std::string> CloudContentPolicy::hostRepresented(std::string_view pattern) {
    const std::string lowered = text::lowercased(text::trimmingWhitespaceAndNewlines(pattern));
    if (lowered.empty()) return std::nullopt;
    if (auto components = URLComponents::parse(lowered)) {
        if (auto host = components->host(); host && !host->empty()) return text::lowercased(*host);
    }
    // The first non-empty segment between slashes, else the whole text.
    std::string_view candidate = lowered;
    for (std::size_t start = 0; start <= lowered.size();) {
        const std::size_t end = std::min(lowered.find('/', start), lowered.size());
        if (end > start) {
            candidate = std::string_view(lowered).substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    const std::size_t first = candidate.find_first_not_of("*.");
    if (first == std::string_view::npos) return std::nullopt;
    candidate = candidate.substr(first, candidate.find_last_not_of("*.") - first + 1);
    if (candidate.find_first_of("?#@") != std::string_view::npos) return std::nullopt;
    if (auto components = URLComponents::parse("https://" + std::string(candidate))) {
        if (auto host = components->host(); host && !host->empty()) return text::lowercased(*host);
    }
    return std::nullopt;
}

bool CloudContentPolicy::isStoredHostAllowed(std::string_view storedHost) const {
    const std::optional<std::string> host = CloudContentProvenance::canonicalHost(storedHost);
    if (!host) return false;
    for (const std::string& pattern : blockedURLPatterns) {
        const std::optional<std::string> represented = hostRepresented(pattern);
        // Stored provenance keeps only hosts: a pattern that names no host
        // cannot be checked against them, so it blocks.
        if (!represented) return false;
        if (*host == *represented || endsWithDotted(*host, *represented)) return false;
    }
    return true;
}

bool CloudContentPolicy::allows(const CloudContentProvenance& provenance) const {
    if (isEmpty()) return true;
    if (!provenance.complete) return false;
    for (const std::string& bundleId : provenance.bundleIds) {
        if (isBlockedBundleId(bundleId)) return false;
    }
    return std::all_of(provenance.urls.begin(), provenance.urls.end(),
                       [&](const std::string& host) { return isStoredHostAllowed(host); });
}

bool CloudContentPolicy::allows(const Card& card) const {
    if (auto provenance = CloudContentProvenance::recorded(card.meta)) return allows(*provenance);
    const CloudContentProvenance::LegacySource source = CloudContentProvenance::legacySource(card.meta);
    return allows(source.bundleId, source.url);
}

std::vector<Card> CloudContentPolicy::filter(const std::vector<Card>& cards) const {
    std::vector<Card> out;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(out),
                 [&](const Card& card) { return allows(card); });
    return out;
}

void to_json(nlohmann::json& j, const CloudContentPolicy& policy) {
    j = nlohmann::json::object();
    j[std::string(kBundleIdsKey)] = policy.blockedBundleIds;
    j[std::string(kPatternsKey)] = policy.blockedURLPatterns;
}

void from_json(const nlohmann::json& j, CloudContentPolicy& policy) {
    json::expectObject(j);
    policy = CloudContentPolicy(lenientList(j, kBundleIdsKey), lenientList(j, kPatternsKey));
}

} // namespace vesk::kit
