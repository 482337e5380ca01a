#include "AgentRuntime/Tools/ScreenTimeAnalyzer.h"

#include "Base/Json/Reader.h"
#include "Base/Text/Case.h"
#include "Base/Text/Characters.h"
#include "VeskKit/Records/URLComponents.h"
#include "VeskKit/Services/Config/AppDirectory.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace vesk::agent {

namespace {

using Kind = ScreenTimeActivityKind;

constexpr std::array<std::string_view, 11> kProductiveHosts{
    "github.com", "gitlab.com", "notion.so",  "figma.com",  "linear.app", "atlassian.net",
    "docs.google.com", "drive.google.com", "slack.com", "chatgpt.com", "claude.ai"};
constexpr std::array<std::string_view, 10> kLeisureHosts{
    "netflix.com", "youtube.com", "twitch.tv", "disneyplus.com", "max.com",
    "instagram.com", "tiktok.com", "facebook.com", "reddit.com", "spotify.com"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKnownSites{{
    {"youtube.com", "YouTube"}, {"netflix.com", "Netflix"}, {"github.com", "GitHub"},
    {"figma.com", "Figma"}, {"notion.so", "Notion"}, {"chatgpt.com", "ChatGPT"},
    {"claude.ai", "Claude"}, {"reddit.com", "Reddit"}, {"spotify.com", "Spotify"},
}};
constexpr std::array<std::string_view, 6> kProductiveGroups{"code", "docs", "design", "terminal", "mail", "ai"};
constexpr std::array<std::string_view, 2> kLeisureGroups{"media", "games"};

bool hostMatches(std::string_view host, std::string_view entry) {
    if (host == entry) return true;
    return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

template <std::size_t N>
bool inHosts(std::string_view host, const std::array<std::string_view, N>& hosts) {
    return std::any_of(hosts.begin(), hosts.end(), [&](std::string_view entry) { return hostMatches(host, entry); });
}

bool isBrowser(const std::optional<std::string>& bundleID) { return kit::AppDirectory::group(bundleID) == "browser"; }

struct ActiveSlice {
    std::string bundleID;
    std::optional<std::string> appName;
    std::optional<std::string> url;
    std::int64_t startedAt = 0;
    std::int64_t lastEvidenceAt = 0;
};

struct UsageSlice {
    std::int64_t startedAt = 0;
    std::int64_t endedAt = 0;
    std::string identity;
    std::string label;
    Kind kind = Kind::neutral;
};

class Walk {
public:
    explicit Walk(MillisRange range) : range_(range) {}

    void close(std::int64_t at) {
        if (!open_) return;
        const auto& s = *open_;
        const auto end = std::min({range_.upperBound, s.lastEvidenceAt + ScreenTimeAnalyzer::kEvidenceCapMillis, at});
        const auto start = std::max(range_.lowerBound, s.startedAt);
        if (start < end) {
            auto [identity, label] = ScreenTimeAnalyzer::usageIdentity(s.bundleID, s.url);
            slices_.push_back({start, end, std::move(identity), std::move(label),
                               ScreenTimeAnalyzer::classify(s.bundleID, s.url)});
        }
        open_.reset();
    }

    void open(const kit::Moment& m, std::optional<std::string> appName) {
        open_ = ActiveSlice{*m.appBundleId, std::move(appName), m.url, m.ts, m.ts};
    }

    bool sameIdentity(const kit::Moment& m) const {
        if (!open_ || !m.appBundleId || *m.appBundleId != open_->bundleID) return false;
        if (!isBrowser(m.appBundleId)) return true;
        const auto host = ScreenTimeAnalyzer::normalizedHost(m.url);
        if (!host) return true;
        const auto openHost = ScreenTimeAnalyzer::normalizedHost(open_->url);
        return openHost && *openHost == *host;
    }

    std::int64_t gap(const kit::Moment& m) const { return m.ts - open_->lastEvidenceAt; }

    /// Evidence or heartbeat: extend the open slice, or close it and open anew.
    void observe(const kit::Moment& m, bool heartbeat) {
        if (!open_) {
            open(m, heartbeat ? m.windowTitle : std::nullopt);
            return;
        }
        const auto g = gap(m);
        if (sameIdentity(m) && g <= ScreenTimeAnalyzer::kEvidenceCapMillis) {
            open_->lastEvidenceAt = m.ts;
            if (m.url) open_->url = m.url;
            if (heartbeat && m.windowTitle) open_->appName = m.windowTitle;
            return;
        }
        close(g <= ScreenTimeAnalyzer::kEvidenceCapMillis ? m.ts
                                                          : open_->lastEvidenceAt + ScreenTimeAnalyzer::kEvidenceCapMillis);
        open(m, heartbeat ? m.windowTitle : std::nullopt);
    }

    void event(const kit::Moment& m, const std::string& name) {
        const auto t = m.ts;
        if (name == "activate") {
            if (m.appBundleId) {
                close(t);
                open(m, m.windowTitle);
            } else {
                close(t);
            }
        } else if (name == "active_heartbeat") {
            if (m.appBundleId) observe(m, true);
        } else if (name == "idle_start") {
            const auto idle = ScreenTimeAnalyzer::metaInteger("idle_before_ms", m.meta).value_or(0);
            close(std::max(range_.lowerBound, t - idle));
        } else if (name == "screen_sleep" || name == "lock" || name == "private_boundary") {
            close(t);
        } else if (name == "quit") {
            if (open_ && m.appBundleId && *m.appBundleId == open_->bundleID) close(t);
        } else if (name == "idle_end" || name == "wake" || name == "unlock") {
            open_.reset();
        }
    }

    std::vector<UsageSlice>& slices() { return slices_; }

private:
    MillisRange range_;
    std::optional<ActiveSlice> open_;
    std::vector<UsageSlice> slices_;
};

std::vector<double> bucketsOf(const std::vector<UsageSlice>& slices, const ToolCalendar& calendar) {
    std::vector<double> buckets(12, 0.0);
    for (const auto& slice : slices) {
        if (slice.kind != Kind::productive) continue;
        const Date end = Date::fromUnixMillis(slice.endedAt);
        Date cursor = Date::fromUnixMillis(slice.startedAt);
        while (cursor.timeIntervalSince(end) < 0) {
            const int hour = calendar.hour(cursor);
            const int bucket = std::min(hour / 2, 11);
            const int boundaryHour = (hour / 2) * 2 + 2;
            const Date dayStart = calendar.startOfDay(cursor);
            std::optional<Date> boundary = boundaryHour < 24
                                               ? std::optional<Date>(dayStart.addingTimeInterval(boundaryHour * 3600.0))
                                               : calendar.addingDays(dayStart, 1);
            Date segmentEnd = boundary ? *boundary : end;
            if (end.timeIntervalSince(segmentEnd) < 0) segmentEnd = end;
            if (segmentEnd.timeIntervalSince(cursor) <= 0) segmentEnd = end;  // never stall on a bad boundary
            buckets[bucket] += segmentEnd.timeIntervalSince(cursor) / 60.0;
            cursor = segmentEnd;
        }
    }
    return buckets;
}

} // namespace

std::string_view toString(ScreenTimeActivityKind kind) {
    switch (kind) {
    case Kind::productive: return "productive";
    case Kind::neutral: return "neutral";
    case Kind::leisure: return "leisure";
    }
    return "neutral";
}

std::optional<ScreenTimeActivityKind> screenTimeActivityKindFromString(std::string_view raw) {
    for (const auto kind : {Kind::productive, Kind::neutral, Kind::leisure}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::optional<json::Value> ScreenTimeAnalyzer::metaValue(std::string_view key, const std::optional<std::string>& meta) {
    if (!meta) return std::nullopt;
    try {
        const auto value = json::parse(*meta);
        if (!value.is_object()) return std::nullopt;
        const auto found = value.find(key);
        if (found == value.end()) return std::nullopt;
        return *found;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> ScreenTimeAnalyzer::metaInteger(std::string_view key,
                                                            const std::optional<std::string>& meta) {
    const auto value = metaValue(key, meta);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value->is_string()) {
        std::string_view text = value->get_ref<const std::string&>();
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty() || text.front() == '+') return std::nullopt;
        std::int64_t out = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> ScreenTimeAnalyzer::normalizedHost(const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::nullopt;
    std::string text = *url;
    if (text.find("://") == std::string::npos) text = "https://" + text;
    const auto components = kit::URLComponents::parse(text);
    if (!components) return std::nullopt;
    const auto host = components->host();
    if (!host || host->empty()) return std::nullopt;
    auto lower = text::lowercased(*host);
    if (lower.starts_with("www.")) lower.erase(0, 4);
    if (lower.empty()) return std::nullopt;
    return lower;
}

std::string ScreenTimeAnalyzer::friendlySiteName(std::string_view host) {
    for (const auto& [key, name] : kKnownSites) {
        if (hostMatches(host, key)) return std::string(name);
    }
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= host.size()) {
        const auto dot = host.find('.', start);
        const auto piece = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (!pieces.empty()) pieces.pop_back();
    const std::string base(pieces.empty() ? host : pieces.back());
    if (base.empty()) return base;
    return text::uppercased(text::prefix(base, 1)) + text::dropFirst(base, 1);
}

std::pair<std::string, std::string> ScreenTimeAnalyzer::usageIdentity(const std::optional<std::string>& bundleID,
                                                                      const std::optional<std::string>& url) {
    if (isBrowser(bundleID)) {
        if (const auto host = normalizedHost(url)) return {"web:" + *host, friendlySiteName(*host)};
    }
    const std::string id = bundleID.value_or("");
    return {"app:" + text::lowercased(id), kit::AppDirectory::friendlyName(id)};
}

ScreenTimeActivityKind ScreenTimeAnalyzer::classify(const std::optional<std::string>& bundleID,
                                                    const std::optional<std::string>& url) {
    const auto group = kit::AppDirectory::group(bundleID);
    if (group == "browser") {
        const auto host = normalizedHost(url);
        if (!host) return Kind::neutral;
        if (inHosts(*host, kLeisureHosts)) return Kind::leisure;
        if (inHosts(*host, kProductiveHosts)) return Kind::productive;
        return Kind::neutral;
    }
    if (std::find(kProductiveGroups.begin(), kProductiveGroups.end(), group) != kProductiveGroups.end()) {
        return Kind::productive;
    }
    if (std::find(kLeisureGroups.begin(), kLeisureGroups.end(), group) != kLeisureGroups.end()) return Kind::leisure;
    return Kind::neutral;
}

ScreenTimeReport ScreenTimeAnalyzer::analyze(std::vector<kit::Moment> moments, MillisRange range,
                                             const ToolCalendar& calendar) {
    std::erase_if(moments, [&](const kit::Moment& m) { return m.deletedAt || m.ts > range.upperBound; });
    std::stable_sort(moments.begin(), moments.end(),
                     [](const auto& a, const auto& b) { return a.ts != b.ts ? a.ts < b.ts : a.seq < b.seq; });

    Walk walk(range);
    for (const auto& moment : moments) {
        if (moment.kind == kit::MomentKind::appEvent) {
            const auto event = metaValue("event", moment.meta);
            if (event && event->is_string()) {
                walk.event(moment, event->get<std::string>());
                continue;
            }
        }
        if (!moment.appBundleId) continue;
        walk.observe(moment, false);
    }
    walk.close(range.upperBound);

    ScreenTimeReport report;
    struct Total {
        std::string label;
        double minutes = 0;
        Kind kind = Kind::neutral;
    };
    std::map<std::string, Total> totals;
    for (const auto& slice : walk.slices()) {
        const double minutes = static_cast<double>(slice.endedAt - slice.startedAt) / 60'000.0;
        report.observedMinutes += minutes;
        if (slice.kind == Kind::leisure) report.leisureMinutes += minutes;
        if (slice.kind == Kind::productive) report.productiveMinutes += minutes;
        auto [it, inserted] = totals.try_emplace(slice.identity, Total{slice.label, minutes, slice.kind});
        if (!inserted) {
            it->second.minutes += minutes;
            if (it->second.kind == Kind::neutral) it->second.kind = slice.kind;
        }
        report.firstObservedAt = std::min(report.firstObservedAt.value_or(slice.startedAt), slice.startedAt);
        report.lastObservedAt = std::max(report.lastObservedAt.value_or(slice.endedAt), slice.endedAt);
    }
    for (auto& [identity, total] : totals) {
        report.apps.push_back({identity, std::move(total.label), total.minutes, total.kind});
    }
    std::stable_sort(report.apps.begin(), report.apps.end(), [](const auto& a, const auto& b) {
        return a.minutes != b.minutes ? a.minutes > b.minutes : a.label < b.label;
    });
    const auto buckets = bucketsOf(walk.slices(), calendar);
    for (int i = 0; i < 12; ++i) {
        report.productiveHours.push_back({fmt::format("{:02d}\u2013{:02d}", i * 2, i * 2 + 2), buckets[i]});
    }
    return report;
}

} // namespace vesk::agent
