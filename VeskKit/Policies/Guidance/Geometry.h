#pragma once

#include <algorithm>
#include <cmath>

namespace vesk::kit {

// Plane geometry in 64-bit floating point (screen points or image pixels).
// Which way y grows is the caller's convention; nothing here assumes one.

struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

/// An origin and a size, as given. The size may be negative: every measure
/// (minimum and maximum x and y, width, height) is that of the rectangle
/// with its size made non-negative, so a negative width reaches from the
/// origin leftwards. Equality compares the stored origin and size.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double width() const noexcept { return std::fabs(size.width); }
    double height() const noexcept { return std::fabs(size.height); }
    double minX() const noexcept { return size.width < 0 ? origin.x + size.width : origin.x; }
    double minY() const noexcept { return size.height < 0 ? origin.y + size.height : origin.y; }
    double maxX() const noexcept { return minX() + width(); }
    double maxY() const noexcept { return minY() + height(); }

    /// The same rectangle with a non-negative size.
    Rect standardized() const noexcept { return Rect(minX(), minY(), width(), height()); }

    /// Origin and size finite, width and height greater than 0.
    bool isValid() const noexcept {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
               std::isfinite(size.height) && width() > 0 && height() > 0;
    }

    /// Whether `other` lies wholly inside; shared edges count as inside.
    bool contains(const Rect& other) const noexcept {
        return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
               other.maxY() <= maxY();
    }

    /// Whether the two overlap in an area; rectangles that only share an edge
    /// or a corner do not intersect.
    bool intersects(const Rect& other) const noexcept {
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }

    /// Grown by `dx` on the left and right and `dy` at the top and bottom
    /// (negative values shrink it), from the standardized rectangle.
    Rect outsetBy(double dx, double dy) const noexcept {
        return Rect(minX() - dx, minY() - dy, width() + 2 * dx, height() + 2 * dy);
    }

    constexpr bool operator==(const Rect&) const = default;
};

} // namespace vesk::kit
