#include "VeskKit/Policies/Guidance/PermissionCoachPlacement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk::kit {

namespace {

constexpr double kMargin = 8;
constexpr double kSidebarShare = 0.3;
constexpr double kMaximumSidebar = 210;

} // namespace

std::optional<Point> PermissionCoachPlacement::origin(const std::optional<Rect>& settings, const Rect& visible,
                                                      const Size& size, const std::optional<Rect>& heading) {
    if (!settings) return std::nullopt;
    const Rect& window = *settings;
    const double w = size.width;
    const double h = size.height;

    const double share = kSidebarShare * window.width();
    const double sidebar = std::isnan(share) ? kMaximumSidebar : std::min(share, kMaximumSidebar);
    const double centre = window.minX() + sidebar + (window.width() - sidebar) * 0.5 - w * 0.5;
    const double x = std::max(visible.minX() + kMargin, std::min(visible.maxX() - w - kMargin, centre));
    const double top = std::min(visible.maxY() - h - kMargin, window.maxY() - h);

    std::vector<Point> candidates;
    if (heading) candidates.push_back({x, heading->maxY() + kMargin});
    candidates.push_back({x, window.maxY() + kMargin});
    candidates.push_back({window.maxX() + kMargin, top});
    candidates.push_back({window.minX() - w - kMargin, top});

    const Rect allowed = visible.outsetBy(-kMargin, -kMargin);
    for (const Point& candidate : candidates) {
        const Rect panel(candidate, size);
        if (!allowed.contains(panel)) continue;
        const bool aboveHeading = heading && candidate.y >= heading->maxY() + kMargin;
        if (aboveHeading || !panel.intersects(window)) return candidate;
    }
    return std::nullopt;
}

} // namespace vesk::kit
