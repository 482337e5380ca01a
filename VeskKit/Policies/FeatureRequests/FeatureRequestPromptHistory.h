#pragma once

#include "Base/Identifiers/UUID.h"
#include "Base/Json/Value.h"
#include "Base/Time/Date.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::kit {

/// A feature a turn suggested requesting from the makers.
struct FeatureRequestCandidate {
    std::string featureKey;
    /// Shown verbatim on the feature request card.
    std::string title;

    bool operator==(const FeatureRequestCandidate&) const = default;
};

/// Which feature keys and titles may be offered.
struct FeatureRequestPolicy {
    FeatureRequestPolicy() = delete;

    /// A key of 3 to 64 characters of lower-case words joined by single
    /// hyphens ("^[a-z][a-z0-9]*(?:-[a-z0-9]+)*$").
    static bool isValidKey(std::string_view key);
    /// The candidate, or nothing when the key fails `isValidKey` or the
    /// title is not 5 to 100 characters without leading or trailing white
    /// space (or holds a line break or a control character).
    static std::optional<FeatureRequestCandidate> validated(std::string_view featureKey, std::string_view title);
};

/// When feature-request cards were shown, dismissed and sent, so that they
/// are not offered again too soon. JSON: "entries" (required; key to
/// {"shownAt", "dismissedAt", "sentAt"}), "lastShownAt", "lastTurnID"; dates
/// as seconds since 2001, absent ones left out.
struct FeatureRequestPromptHistory {
    struct Entry {
        std::optional<Date> shownAt = std::nullopt;
        std::optional<Date> dismissedAt = std::nullopt;
        std::optional<Date> sentAt = std::nullopt;

        bool operator==(const Entry&) const = default;
    };

    static constexpr double globalCooldown = 86400;
    static constexpr double featureCooldown = 2592000;
    static constexpr double sentCooldown = 15552000;
    static constexpr std::size_t maximumEntries = 100;

    std::map<std::string, Entry> entries;
    std::optional<Date> lastShownAt;
    std::optional<UUID> lastTurnID;

    /// Whether a card for `key` may be shown in this turn now.
    bool canPresent(std::string_view key, const UUID& turnID, Date now) const;
    void recordShown(std::string_view key, const UUID& turnID, Date now);
    void recordDismissed(std::string_view key, Date now);
    void recordSent(std::string_view key, Date now);

    bool operator==(const FeatureRequestPromptHistory&) const = default;

private:
    void prune(Date now);
};

void to_json(nlohmann::json& j, const FeatureRequestPromptHistory& history);
/// Throws json::JsonError on a missing "entries" or a wrong type.
void from_json(const nlohmann::json& j, FeatureRequestPromptHistory& history);

} // namespace vesk::kit
