#include "VeskKit/Records/CloudContentProvenance.h"

#include "Base/Json/Reader.h"
#include "Base/Json/Writer.h"
#include "Base/Text/Case.h"
#include "Base/Text/Whitespace.h"
#include "VeskKit/Records/Card.h"
#include "VeskKit/Records/Moment.h"
#include "VeskKit/Records/URLComponents.h"

#include <algorithm>
#include <span>

namespace vesk::kit {

namespace {

using text::trimmingWhitespaceAndNewlines;

/// The metadata text as a JSON object, or nothing.
std::optional<json::Value> metadataObject(const std::optional<std::string>& metadata) {
    if (!metadata) return std::nullopt;
    try {
        json::Value value = json::parse(*metadata);
        if (value.is_object()) return value;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

/// The first of `keys` whose value in `object` is a string that is not blank
/// after trimming, trimmed.
std::optional<std::string> firstNonBlank(const json::Value& object, std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) continue;
        std::string trimmed = trimmingWhitespaceAndNewlines(it->get_ref<const std::string&>());
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

/// The strings of the array under `key`; a missing key or another type counts
/// as empty, and elements that are not strings are skipped.
std::vector<std::string> stringsUnder(const json::Value& object, std::string_view key) {
    std::vector<std::string> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const json::Value& element : *it) {
        if (element.is_string()) out.push_back(element.get<std::string>());
    }
    return out;
}

json::Value entryValue(const CloudContentProvenance& provenance) {
    json::Value entry = json::Value::object();
    entry["bundle_ids"] = provenance.bundleIds;
    entry["urls"] = provenance.urls;
    entry["complete"] = provenance.complete;
    return entry;
}

template <class A, class B>
std::vector<std::string> concatenated(const A& a, const B& b) {
    std::vector<std::string> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

// ---- shared rules ----------------------------------------------------------

std::vector<std::string> CloudContentProvenance::normalizedList(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const std::string& value : values) {
        std::string trimmed = trimmingWhitespaceAndNewlines(value);
        if (trimmed.empty()) continue;
        out.push_back(text::lowercased(trimmed));
    }
    // UTF-8 byte order is code point order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<std::string> CloudContentProvenance::canonicalHost(std::string_view trimmedURL) {
    if (auto components = URLComponents::parse(trimmedURL)) {
        if (auto host = components->host(); host && !host->empty()) return text::lowercased(*host);
    }
    if (trimmedURL.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
    if (auto components = URLComponents::parse("https://" + std::string(trimmedURL))) {
        if (auto host = components->host(); host && !host->empty()) return text::lowercased(*host);
    }
    return std::nullopt;
}

bool CloudContentProvenance::isBrowser(std::string_view bundleId) {
    const std::string normalized = text::lowercased(trimmingWhitespaceAndNewlines(bundleId));
    return std::any_of(kBrowserMarkers.begin(), kBrowserMarkers.end(), [&](std::string_view marker) {
        return normalized.find(marker) != std::string::npos;
    });
}

CloudContentProvenance::LegacySource CloudContentProvenance::legacySource(
    const std::optional<std::string>& metadata) {
    LegacySource source;
    const std::optional<json::Value> object = metadataObject(metadata);
    if (!object) return source;
    const json::Value* nested = nullptr;
    if (auto it = object->find("source"); it != object->end() && it->is_object()) nested = &*it;

    source.bundleId = firstNonBlank(*object, kLegacyAppKeys);
    if (!source.bundleId && nested) source.bundleId = firstNonBlank(*nested, kLegacyAppKeys);
    source.url = firstNonBlank(*object, kLegacyURLKeys);
    if (!source.url && nested) source.url = firstNonBlank(*nested, kLegacyURLKeys);
    return source;
}

// ---- construction ----------------------------------------------------------

CloudContentProvenance::CloudContentProvenance(const std::vector<std::string>& rawBundleIds,
                                               const std::vector<std::string>& rawURLs, bool isComplete)
    : bundleIds(normalizedList(rawBundleIds)) {
    std::size_t kept = 0;
    std::vector<std::string> hosts;
    for (const std::string& raw : rawURLs) {
        const std::string trimmed = trimmingWhitespaceAndNewlines(raw);
        if (trimmed.empty()) continue;
        ++kept;
        if (auto host = canonicalHost(trimmed)) hosts.push_back(std::move(*host));
    }
    // Counted before duplicates are removed: every kept string must give a host.
    complete = isComplete && hosts.size() == kept;
    urls = normalizedList(hosts);
}

CloudContentProvenance::CloudContentProvenance(const Card& card) : CloudContentProvenance({}, {}, false) {
    if (auto stored = recorded(card.meta)) {
        *this = std::move(*stored);
        return;
    }
    if (card.source != CardSource::distiller) {
        if (auto hint = legacyHint(card.meta)) {
            *this = CloudContentProvenance(hint->bundleIds, hint->urls, true);
        }
    }
}

CloudContentProvenance::CloudContentProvenance(const std::vector<Moment>& moments, bool isComplete)
    : CloudContentProvenance({}, {}, false) {
    bool allKnown = true;
    std::vector<std::string> apps;
    std::vector<std::string> pages;
    for (const Moment& moment : moments) {
        if (moment.appBundleId) apps.push_back(*moment.appBundleId);
        if (moment.url) pages.push_back(*moment.url);
        if (!allKnown || moment.kind == MomentKind::voiceNote || moment.kind == MomentKind::journal) {
            continue;
        }
        const bool hasURL = moment.url && !trimmingWhitespaceAndNewlines(*moment.url).empty();
        const std::string app =
            moment.appBundleId ? trimmingWhitespaceAndNewlines(*moment.appBundleId) : std::string();
        const bool known = app.empty() ? hasURL : (!isBrowser(app) || hasURL);
        if (!known) allKnown = false;
    }
    *this = CloudContentProvenance(apps, pages, isComplete && allKnown);
}

// ---- metadata --------------------------------------------------------------

std::optional<CloudContentProvenance> CloudContentProvenance::recorded(
    const std::optional<std::string>& metadata) {
    const std::optional<json::Value> object = metadataObject(metadata);
    if (!object) return std::nullopt;
    const auto entry = object->find(kMetadataKey);
    if (entry == object->end() || !entry->is_object()) return std::nullopt;
    const auto flag = entry->find("complete");
    if (flag == entry->end() || !flag->is_boolean()) return std::nullopt;
    return CloudContentProvenance(stringsUnder(*entry, "bundle_ids"), stringsUnder(*entry, "urls"),
                                  flag->get<bool>());
}

std::optional<CloudContentProvenance> CloudContentProvenance::legacyHint(
    const std::optional<std::string>& metadata) {
    LegacySource source = legacySource(metadata);
    if (!source.bundleId && !source.url) return std::nullopt;
    std::vector<std::string> apps;
    std::vector<std::string> pages;
    if (source.bundleId) apps.push_back(std::move(*source.bundleId));
    if (source.url) pages.push_back(std::move(*source.url));
    return CloudContentProvenance(apps, pages, false);
}

CloudContentProvenance CloudContentProvenance::merging(const CloudContentProvenance& other) const {
    return CloudContentProvenance(concatenated(bundleIds, other.bundleIds), concatenated(urls, other.urls),
                                  complete && other.complete);
}

std::optional<std::string> CloudContentProvenance::embedded(const std::optional<std::string>& metadata) const {
    json::Value object = metadataObject(metadata).value_or(json::Value::object());
    std::optional<CloudContentProvenance> base = recorded(metadata);
    if (!base) base = legacyHint(metadata);
    const CloudContentProvenance result = base ? base->merging(*this) : *this;
    object[std::string(kMetadataKey)] = entryValue(result);
    try {
        return json::write(object, json::WriteOptions::canonical());
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

} // namespace vesk::kit
