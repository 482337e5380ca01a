#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vesk::kit {

/// The rules that keep developer diagnostics free of content and secrets.
///
/// Everything that enters a developer trace passes through here: titles must
/// be one of a fixed vocabulary, details keep only allowed keys with short
/// plain-token values, metrics keep only finite numbers under allowed keys.
/// The rules are allow-lists: what does not fit is dropped without a report,
/// so a caller may hand in raw values and free text never gets through.
///
/// Every member is a pure function of its arguments and the fixed
/// vocabularies (built once, on first use, thread-safely).
struct DeveloperDiagnosticMetadata {
    DeveloperDiagnosticMetadata() = delete;

    using Metrics = std::map<std::string, double>;

    /// How the page address seen after a navigation relates to the expected
    /// one. Any other value of the detail key "url_relation" is kept out.
    enum class URLRelation {
        exact,             ///< "exact"
        equivalent,        ///< "equivalent"
        unavailable,       ///< "unavailable"
        sameOriginChanged, ///< "same_origin_changed"
        crossOrigin,       ///< "cross_origin"
    };

    /// The prefix the model providers' secret API keys begin with; a value
    /// that begins with it (case-sensitively) is never a token.
    static constexpr std::string_view kSecretKeyPrefix = "sk-";
    /// Longest detail text that is looked at; anything longer gives nothing.
    static constexpr std::size_t kMaximumDetailBytes = 65536;
    /// Most pairs a detail keeps and most entries a metrics map keeps.
    static constexpr std::size_t kMaximumEntries = 32;
    /// Limit of a detail value and of an identifier.
    static constexpr std::size_t kMaximumValueBytes = 128;
    /// Limit of the target named after a title prefix.
    static constexpr std::size_t kMaximumTargetBytes = 160;
    /// What `auditEventName` gives for a name outside the vocabulary.
    static constexpr std::string_view kUnknownAuditEventName = "audit_event";
    /// The two titles that may carry a target, tried in this order.
    static constexpr std::array<std::string_view, 2> kTargetTitlePrefixes{
        "Accepted typed request target=", "Accepted voice request target="};

    /// The value unchanged when it is a plain token: 1 to `maximumBytes`
    /// UTF-8 bytes, every scalar a letter, mark or number of any script or
    /// one of "_", "-", ".", ",", ":", not beginning with kSecretKeyPrefix,
    /// and not beginning with "bearer" in any letter case. Else nothing.
    static std::optional<std::string> token(std::optional<std::string_view> value,
                                            std::size_t maximumBytes);

    /// The title when it is one of the event titles, or one of the two
    /// target prefixes followed by an accepted target (1 to 160 bytes of
    /// token characters with at least one "." and no "," or ":"); else
    /// `fallback` unchanged.
    static std::string title(std::string_view title, std::string_view fallback);

    /// The metadata-only form of a detail: its allowed key=value pairs,
    /// sorted by key, at most 32, joined by single spaces. A detail that is a
    /// JSON object is read member by member (strings as tokens, numbers and
    /// booleans as their plain decimal text); any other text is read as
    /// whitespace-separated key=value pairs, a later key replacing an earlier
    /// one. Nothing when no pair survives or the detail is longer than
    /// kMaximumDetailBytes.
    static std::optional<std::string> detail(std::optional<std::string_view> detail);

    /// The finite entries under allowed metric keys, the 32 whose keys sort
    /// first.
    static Metrics metrics(const Metrics& metrics);

    /// The name when it is one of the audit event names, else "audit_event".
    static std::string auditEventName(std::string_view name);

    /// The vocabularies, as sets of views into static text.
    static const std::unordered_set<std::string_view>& eventTitles();
    static const std::unordered_set<std::string_view>& fields();
    static const std::unordered_set<std::string_view>& metricFields();
    static const std::unordered_set<std::string_view>& auditEventNames();
};

std::string_view toString(DeveloperDiagnosticMetadata::URLRelation relation);
/// The relation whose raw value is exactly `raw`; nothing otherwise.
std::optional<DeveloperDiagnosticMetadata::URLRelation> urlRelationFromString(std::string_view raw);

} // namespace vesk::kit
