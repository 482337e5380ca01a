#include "VeskKit/Policies/Guidance/WalkthroughHitTest.h"

#include <algorithm>
#include <cmath>

namespace vesk::kit {

namespace {

constexpr double kFrameGrowthShare = 0.15;
constexpr double kMaximumFrameGrowth = 4;

} // namespace

double WalkthroughHitTest::radius(const Rect& controlFrame, double padding) {
    if (!std::isfinite(controlFrame.size.width) || !std::isfinite(controlFrame.size.height)) {
        return minimumRadiusPoints;
    }
    const double usablePadding = std::isnan(padding) ? 0 : std::max(padding, 0.0);
    return clampedRadius(usablePadding + std::min(controlFrame.width(), controlFrame.height()) * 0.5);
}

double WalkthroughHitTest::clampedRadius(double radius) {
    if (!std::isfinite(radius) || radius <= minimumRadiusPoints) return minimumRadiusPoints;
    if (radius > maximumRadiusPoints) return maximumRadiusPoints;
    return radius;
}

bool WalkthroughHitTest::contains(const Point& point, const Point& center, double radius) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(center.x) || !std::isfinite(center.y) ||
        !std::isfinite(radius) || !(radius > 0)) {
        return false;
    }
    const double dx = point.x - center.x;
    const double dy = point.y - center.y;
    return dx * dx + dy * dy <= radius * radius;
}

bool WalkthroughHitTest::contains(const Point& point, const std::optional<Rect>& controlFrame, const Point& center,
                                  double radius) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    if (!controlFrame) return contains(point, center, radius);
    if (!controlFrame->isValid()) return false;
    const double growth =
        std::min(kFrameGrowthShare * std::min(controlFrame->width(), controlFrame->height()), kMaximumFrameGrowth);
    const Rect grown = controlFrame->outsetBy(growth, growth);
    return grown.minX() <= point.x && point.x <= grown.maxX() && grown.minY() <= point.y && point.y <= grown.maxY();
}

double WalkthroughHitTest::distance(const Point& from, const Point& to) {
    const double dx = from.x - to.x;
    const double dy = from.y - to.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point WalkthroughHitTest::quartzPoint(const Point& appKitMouseLocation, double mainDisplayHeight) {
    return {appKitMouseLocation.x, mainDisplayHeight - appKitMouseLocation.y};
}

bool WalkthroughPointerDwell::update(bool isInside, double now, double duration) {
    if (!isInside || !std::isfinite(now)) {
        enteredAt_.reset();
        return false;
    }
    if (enteredAt_ && *enteredAt_ <= now) return std::max(duration, 0.0) <= now - *enteredAt_;
    enteredAt_ = now;
    return false;
}

} // namespace vesk::kit
