#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

struct Card;
struct Moment;

/// Where a piece of content came from: the app bundle identifiers and web
/// hosts (hosts, never full URLs) of its sources, and whether that list is
/// known to be complete. A non-empty CloudContentPolicy refuses any content
/// whose provenance is incomplete, so every producer reports `complete`
/// honestly.
///
/// Provenance travels inside record metadata (a JSON object as text) under
/// `kMetadataKey`, as `{"bundle_ids":[...],"complete":<bool>,"urls":[...]}`.
///
/// Every constructor normalises; the fields stay writable. Equality is member
/// by member, and normalised lists are sorted, so two values built from the
/// same sources are equal.
struct CloudContentProvenance {
    static constexpr std::string_view kMetadataKey = "_vesk_cloud_provenance";

    /// Metadata keys that older records use to name their source app, and
    /// their source page, in the order they are searched.
    static constexpr std::array<std::string_view, 5> kLegacyAppKeys{
        "app", "app_bundle_id", "appBundleId", "bundle_id", "bundleId"};
    static constexpr std::array<std::string_view, 3> kLegacyURLKeys{"url", "source_url", "sourceURL"};
    /// Substrings that mark a (trimmed, lower-cased) bundle identifier as a
    /// web browser. A plain substring test: anything containing "arc" counts.
    static constexpr std::array<std::string_view, 8> kBrowserMarkers{
        "safari", "google.chrome", "firefox", "arc", "brave", "microsoft.edgemac", "opera", "vivaldi"};

    /// Source app identifiers, normalised (trimmed, lower-case, unique, sorted).
    std::vector<std::string> bundleIds;
    /// Canonical lower-case host names of the source pages, normalised.
    std::vector<std::string> urls;
    /// True only if every source of the content is in the two lists.
    bool complete = false;

    /// From raw sources: identifiers are normalised; each URL string is
    /// trimmed (blank ones dropped) and reduced to its canonical host. A URL
    /// that gives no host makes the provenance incomplete.
    CloudContentProvenance(const std::vector<std::string>& bundleIds,
                           const std::vector<std::string>& urls, bool complete);

    /// The provenance of a memory card: the one recorded in its metadata;
    /// else, for a card not made by the distiller, its legacy source hint
    /// taken as complete; else empty and incomplete.
    explicit CloudContentProvenance(const Card& card);

    /// The provenance of captured moments. Every moment but voice notes and
    /// journal entries must have a known source: an app that is not a
    /// browser, or a URL. A browser moment without a URL, or a moment with
    /// neither app nor URL, leaves the sources incomplete.
    CloudContentProvenance(const std::vector<Moment>& moments, bool complete);

    /// The provenance recorded in `metadata` under kMetadataKey, when that is
    /// an object holding a Boolean "complete"; stored hosts pass the
    /// canonical-host rule again. Nothing for missing or unreadable metadata.
    static std::optional<CloudContentProvenance> recorded(const std::optional<std::string>& metadata);

    /// A provenance built from legacy source keys (top level first, then the
    /// object under "source"); always incomplete. Nothing when neither an
    /// app nor a URL is named.
    static std::optional<CloudContentProvenance> legacyHint(const std::optional<std::string>& metadata);

    /// The union of both sources; complete only when both are.
    CloudContentProvenance merging(const CloudContentProvenance& other) const;

    /// `metadata` (a JSON object as text) with this provenance, merged with
    /// whatever provenance or legacy hint it already carries, stored under
    /// kMetadataKey. Every other key is kept; text that is not a JSON object
    /// is replaced by a new object. Compact JSON with sorted keys; nothing
    /// when it cannot be written.
    std::optional<std::string> embedded(const std::optional<std::string>& metadata) const;

    bool operator==(const CloudContentProvenance&) const = default;

    // ---- shared rules ------------------------------------------------------

    /// Trim each string (white space and newlines), drop the empty ones,
    /// lower-case, remove duplicates, sort by code point.
    static std::vector<std::string> normalizedList(const std::vector<std::string>& values);

    /// The canonical lower-case host of a trimmed URL string: the host of
    /// the string parsed as URL components; else, when the string holds no
    /// "/", "?", "#" or "@", the host of "https://" + the string; else none.
    /// So "example.com" and "https://Example.com/path" give "example.com",
    /// "example.com/path" gives none.
    static std::optional<std::string> canonicalHost(std::string_view trimmedURL);

    /// True when the trimmed, lower-cased identifier holds a browser marker.
    static bool isBrowser(std::string_view bundleId);

    /// The first app identifier and first URL named by legacy keys, each
    /// trimmed and not blank: top level first, then the "source" object.
    struct LegacySource {
        std::optional<std::string> bundleId;
        std::optional<std::string> url;
    };
    static LegacySource legacySource(const std::optional<std::string>& metadata);
};

} // namespace vesk::kit
