#pragma once

#include "AgentRuntime/Tools/ToolCalendar.h"
#include "Base/Json/Value.h"
#include "VeskKit/Records/Moment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::agent {

/// How a slice of foreground time counts.
enum class ScreenTimeActivityKind { productive, neutral, leisure };

std::string_view toString(ScreenTimeActivityKind kind);
std::optional<ScreenTimeActivityKind> screenTimeActivityKindFromString(std::string_view raw);

/// Minutes of the user's foreground activity per app and site, in productive,
/// neutral and leisure classes, and the productive minutes per two-hour
/// bucket of the day.
struct ScreenTimeReport {
    using ActivityKind = ScreenTimeActivityKind;

    struct AppUsage {
        std::string id;
        std::string label;
        double minutes = 0;
        ActivityKind kind = ActivityKind::neutral;
        bool operator==(const AppUsage&) const = default;
    };
    struct HourUsage {
        std::string label;
        double minutes = 0;
        bool operator==(const HourUsage&) const = default;
    };

    /// Minutes descending, ties by label.
    std::vector<AppUsage> apps;
    /// Always 12 buckets, "00–02" to "22–24".
    std::vector<HourUsage> productiveHours;
    double observedMinutes = 0;
    double productiveMinutes = 0;
    double leisureMinutes = 0;
    std::optional<std::int64_t> firstObservedAt;
    std::optional<std::int64_t> lastObservedAt;

    bool operator==(const ScreenTimeReport&) const = default;
};

/// A conservative estimate of foreground time from captured moments: each
/// moment naming an app is evidence that the app was in front, and a slice
/// never runs more than 5 minutes past its last evidence; lifecycle events
/// (idle, sleep, lock, private boundary, quit) end slices earlier. Pure.
struct ScreenTimeAnalyzer {
    static constexpr std::int64_t kEvidenceCapMillis = 300'000;

    /// The report over `moments` (any order, possibly starting before the
    /// range) for the closed millisecond `range`, bucketed by `calendar`.
    static ScreenTimeReport analyze(std::vector<kit::Moment> moments, MillisRange range, const ToolCalendar& calendar);

    /// The value under `key` of the JSON object `meta`, or nothing.
    static std::optional<json::Value> metaValue(std::string_view key, const std::optional<std::string>& meta);
    /// `metaValue` as an integer: a number (truncated) or a base-10 text with
    /// an optional sign.
    static std::optional<std::int64_t> metaInteger(std::string_view key, const std::optional<std::string>& meta);
    /// The lower-cased host of a URL text without a leading "www."; texts
    /// without "://" are read as "https://" addresses.
    static std::optional<std::string> normalizedHost(const std::optional<std::string>& url);
    /// The display name of a normalised host.
    static std::string friendlySiteName(std::string_view host);
    /// (identity, label): "web:<host>" for a browser showing a host, else
    /// "app:<lower-cased bundle id>".
    static std::pair<std::string, std::string> usageIdentity(const std::optional<std::string>& bundleID,
                                                             const std::optional<std::string>& url);
    static ScreenTimeActivityKind classify(const std::optional<std::string>& bundleID,
                                          const std::optional<std::string>& url);
};

} // namespace vesk::agent
