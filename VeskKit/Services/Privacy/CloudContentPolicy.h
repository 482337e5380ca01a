#pragma once

#include "Base/Json/Value.h"
#include "VeskKit/Records/CloudContentProvenance.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

struct Card;

/// The user's list of apps and web sites whose content must never reach a
/// cloud model, and the one question it answers: may content from these
/// sources leave the machine? Checks answer with a Boolean only.
///
/// Callers read the policy text from the memory database's settings under
/// `kSettingKey` and hand it in; every outbound path reads it with
/// `decodeForOutbound` and withholds content when that gives no policy.
///
/// Both lists are always normalised (trimmed, lower-case, unique, sorted).
/// The empty policy (both lists empty) allows everything.
struct CloudContentPolicy {
    static constexpr std::string_view kSettingKey = "privacy.cloud_content_policy";

    /// App bundle identifiers whose content is blocked, and prefixes of them.
    std::vector<std::string> blockedBundleIds;
    /// Site patterns: a host name, a host with a path, or a full URL.
    std::vector<std::string> blockedURLPatterns;

    CloudContentPolicy() = default;
    /// Normalises both lists.
    CloudContentPolicy(const std::vector<std::string>& blockedBundleIds,
                       const std::vector<std::string>& blockedURLPatterns);

    bool isEmpty() const { return blockedBundleIds.empty() && blockedURLPatterns.empty(); }

    /// The strict reader of every outbound path. No text (no settings row)
    /// gives the empty policy. Text that is not a JSON object, or whose
    /// "blockedBundleIds" or "blockedURLPatterns" is present and not an array
    /// of strings, gives no policy: callers then send nothing. A missing key,
    /// or an empty object in its place, is an empty list.
    static std::optional<CloudContentPolicy> decodeForOutbound(const std::optional<std::string>& text);

    /// The lenient reader: the empty policy for absent or unreadable text.
    /// No outbound path uses it.
    static CloudContentPolicy decode(const std::optional<std::string>& text);

    /// The JSON text to store: both lists normalised, compact, sorted keys.
    /// Throws json::JsonError (invalid value) "Cloud content policy did not
    /// encode as UTF-8" should the output not be UTF-8.
    std::string encoded() const;

    /// May content from this live source go out? No when the identifier is
    /// blocked, or when a non-blank URL is blocked by `isBlockedURL`. Absent
    /// or blank parts are not tested.
    bool allows(const std::optional<std::string>& bundleId, const std::optional<std::string>& url) const;

    /// May content with this provenance go out? The empty policy allows
    /// everything; a non-empty one refuses an incomplete provenance, then
    /// every identifier and stored host must pass.
    bool allows(const CloudContentProvenance& provenance) const;

    /// May this card go out? A recorded provenance decides; otherwise the
    /// card's legacy source is checked as a live source, so a card with no
    /// recorded provenance and no source hint passes.
    bool allows(const Card& card) const;

    /// The cards that `allows(card)` lets out, in input order.
    std::vector<Card> filter(const std::vector<Card>& cards) const;

    /// The live URL test on a trimmed, lower-cased URL string: blocked when
    /// its host equals a pattern or ends with "." + pattern, or when the whole
    /// string contains a pattern. Patterns are matched literally here.
    bool isBlockedURL(std::string_view url) const;

    /// The host a pattern stands for when it is checked against stored
    /// hosts: "*.example.com", ".example.com", "example.com/private" and
    /// "https://example.com" all give "example.com"; nothing when the pattern
    /// names no host.
    static std::optional<std::string> hostRepresented(std::string_view pattern);

    /// The stored host test: the host reduced to its canonical form must
    /// exist and match no pattern; a pattern that represents no host blocks
    /// every stored host, since it cannot be checked.
    bool isStoredHostAllowed(std::string_view host) const;

    bool operator==(const CloudContentPolicy&) const = default;

private:
    bool isBlockedBundleId(std::string_view bundleId) const;
};

/// JSON coding with the keys "blockedBundleIds" and "blockedURLPatterns".
/// Encoding writes both lists as given. Decoding takes a key that is missing
/// or not an array of strings as an empty list, normalises, and fails
/// (json::JsonError) only when the value is not an object.
void to_json(nlohmann::json& j, const CloudContentPolicy& policy);
void from_json(const nlohmann::json& j, CloudContentPolicy& policy);

} // namespace vesk::kit
