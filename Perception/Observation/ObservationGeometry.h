#pragma once

#include "Base/Json/Value.h"
#include "VeskKit/Policies/Guidance/Geometry.h"

namespace vesk::perception {

using kit::Point;
using kit::Size;

/// A rectangle of the observation records. Two are equal when their
/// standardized forms (width and height made non-negative by moving the
/// origin) are equal, as the platform compares rectangles; everything else is
/// that of kit::Rect.
struct ObservationRect : kit::Rect {
    using kit::Rect::Rect;
    constexpr ObservationRect() = default;
    constexpr ObservationRect(const kit::Rect& rect) : kit::Rect(rect) {} // NOLINT: a rectangle is one

    bool operator==(const ObservationRect& other) const noexcept {
        return standardized() == other.standardized();
    }
};

// JSON forms of the geometry, as the platform codes its geometry values:
// a point [x, y], a size [width, height], a rectangle [[x, y], [width, height]].
// Reading fails (typeMismatch) on anything else, so a rectangle that is not
// two arrays of two numbers rejects the record holding it. Non-finite values
// are refused by the writer.

struct PointCoder {
    json::Value toJson(const Point& point) const;
    Point fromJson(const json::Value& value) const;
};

struct SizeCoder {
    json::Value toJson(const Size& size) const;
    Size fromJson(const json::Value& value) const;
};

struct RectCoder {
    json::Value toJson(const ObservationRect& rect) const;
    ObservationRect fromJson(const json::Value& value) const;
};

/// A 32-bit float written in its own shortest form (0.9f as 0.9, not as the
/// double nearest to the float); read from any number that fits a float.
struct FloatCoder {
    json::Value toJson(float value) const;
    float fromJson(const json::Value& value) const;
};

} // namespace vesk::perception
