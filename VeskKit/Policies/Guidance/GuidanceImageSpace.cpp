#include "VeskKit/Policies/Guidance/GuidanceImageSpace.h"

#include <algorithm>
#include <cmath>

namespace vesk::kit {

namespace {

// A point up to this many pixels outside the image is still accepted.
constexpr double kPointSlackPixels = 8;
constexpr double kMinimumClampedSidePixels = 1;
constexpr double kMinimumTargetSidePixels = 4;

} // namespace

std::optional<GuidanceImageSpace> GuidanceImageSpace::make(const Rect& windowFrame, const Size& imagePixelSize) {
    const bool frameUsable = std::isfinite(windowFrame.origin.x) && std::isfinite(windowFrame.origin.y) &&
                             std::isfinite(windowFrame.size.width) && std::isfinite(windowFrame.size.height) &&
                             windowFrame.width() > 0 && windowFrame.height() > 0;
    const bool pixelsUsable = std::isfinite(imagePixelSize.width) && std::isfinite(imagePixelSize.height) &&
                              imagePixelSize.width > 0 && imagePixelSize.height > 0;
    if (!frameUsable || !pixelsUsable) return std::nullopt;
    return GuidanceImageSpace(windowFrame, imagePixelSize);
}

Point GuidanceImageSpace::point(const Point& imagePixel) const noexcept {
    return {windowFrame_.minX() + imagePixel.x / scaleX(), windowFrame_.minY() + imagePixel.y / scaleY()};
}

Rect GuidanceImageSpace::pointRect(const Rect& imagePixels) const noexcept {
    return Rect(windowFrame_.minX() + imagePixels.minX() / scaleX(), windowFrame_.minY() + imagePixels.minY() / scaleY(),
                imagePixels.width() / scaleX(), imagePixels.height() / scaleY());
}

Point GuidanceImageSpace::imagePixel(const Point& point) const noexcept {
    return {(point.x - windowFrame_.minX()) * scaleX(), (point.y - windowFrame_.minY()) * scaleY()};
}

Rect GuidanceImageSpace::imagePixels(const Rect& pointRect) const noexcept {
    return Rect((pointRect.minX() - windowFrame_.minX()) * scaleX(), (pointRect.minY() - windowFrame_.minY()) * scaleY(),
                pointRect.width() * scaleX(), pointRect.height() * scaleY());
}

std::optional<Rect> GuidanceImageSpace::clampedToImage(const Rect& rect) const noexcept {
    if (!std::isfinite(rect.size.width) || !std::isfinite(rect.size.height) || !std::isfinite(rect.origin.x) ||
        !std::isfinite(rect.origin.y)) {
        return std::nullopt;
    }
    const Rect bounds = imageBounds();
    const double minX = std::max(rect.minX(), bounds.minX());
    const double maxX = std::min(rect.maxX(), bounds.maxX());
    const double minY = std::max(rect.minY(), bounds.minY());
    const double maxY = std::min(rect.maxY(), bounds.maxY());
    // An empty intersection has a negative or zero extent and fails here too.
    if (maxX - minX < kMinimumClampedSidePixels || maxY - minY < kMinimumClampedSidePixels) return std::nullopt;
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

std::optional<Point> GuidanceImageSpace::clampedToImage(const Point& point) const noexcept {
    const double width = imagePixelSize_.width;
    const double height = imagePixelSize_.height;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || point.x < -kPointSlackPixels ||
        point.y < -kPointSlackPixels || point.x > width + kPointSlackPixels || point.y > height + kPointSlackPixels) {
        return std::nullopt;
    }
    return Point{std::min(std::max(point.x, 0.0), width), std::min(std::max(point.y, 0.0), height)};
}

bool GuidanceImageSpace::isPlausibleTargetRect(const Rect& rect) const noexcept {
    const double imageArea = imagePixelSize_.width * imagePixelSize_.height;
    if (!(rect.width() >= kMinimumTargetSidePixels) || !(rect.height() >= kMinimumTargetSidePixels)) return false;
    if (!(imageArea > 0)) return false;
    return (rect.width() * rect.height()) / imageArea <= maximumTargetCoverage;
}

Rect GuidanceImageSpace::outset(const Rect& rect, double points) const noexcept {
    const Rect grown = rect.outsetBy(points * scaleX(), points * scaleY());
    // Shrunk past nothing: no rectangle left to clamp.
    if (grown.size.width < 0 || grown.size.height < 0) return rect;
    return clampedToImage(grown).value_or(rect);
}

} // namespace vesk::kit
