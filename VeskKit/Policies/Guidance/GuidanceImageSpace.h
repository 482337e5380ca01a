#pragma once

#include <optional>

#include "VeskKit/Policies/Guidance/Geometry.h"

namespace vesk::kit {

/// Converts between a window's screen points and the pixels of its
/// screenshot, for one capture: a scale and an offset per axis, never a
/// flip. The frame must be in the image's orientation (y growing downward
/// from the window's top edge), so its minimum corner maps to pixel (0, 0).
/// Also clamps what a vision model returns to the image and tests it for
/// plausibility. An immutable value.
class GuidanceImageSpace {
public:
    /// The largest share of the image a plausible target may cover.
    static constexpr double maximumTargetCoverage = 0.8;

    /// Nothing unless the frame's origin and size are finite and its width
    /// and height above 0, and the pixel width and height are finite and
    /// above 0. A frame with a negative width is measured by its absolute width.
    static std::optional<GuidanceImageSpace> make(const Rect& windowFrame, const Size& imagePixelSize);

    const Rect& windowFrame() const noexcept { return windowFrame_; }
    const Size& imagePixelSize() const noexcept { return imagePixelSize_; }

    /// Pixels per point along x and along y.
    double scaleX() const noexcept { return imagePixelSize_.width / windowFrame_.width(); }
    double scaleY() const noexcept { return imagePixelSize_.height / windowFrame_.height(); }
    /// Origin (0, 0) and the image's pixel size.
    Rect imageBounds() const noexcept { return Rect(Point{0, 0}, imagePixelSize_); }

    Point point(const Point& imagePixel) const noexcept;
    Rect pointRect(const Rect& imagePixels) const noexcept;
    Point imagePixel(const Point& point) const noexcept;
    Rect imagePixels(const Rect& pointRect) const noexcept;

    /// The part of a pixel rectangle inside the image; nothing when the
    /// rectangle is not finite or that part is narrower or lower than 1 pixel.
    std::optional<Rect> clampedToImage(const Rect& rect) const noexcept;
    /// A pixel point moved into the image; nothing when it is not finite or
    /// lies more than 8 pixels outside.
    std::optional<Point> clampedToImage(const Point& point) const noexcept;
    /// At least 4 x 4 pixels and at most `maximumTargetCoverage` of the image.
    bool isPlausibleTargetRect(const Rect& rect) const noexcept;
    /// A pixel rectangle grown by `points` on each side (converted to pixels
    /// per axis) and clamped to the image; the rectangle unchanged when
    /// nothing of the grown one lies in the image.
    Rect outset(const Rect& rect, double points) const noexcept;

    bool operator==(const GuidanceImageSpace&) const = default;

private:
    GuidanceImageSpace(const Rect& windowFrame, const Size& imagePixelSize)
        : windowFrame_(windowFrame), imagePixelSize_(imagePixelSize) {}

    Rect windowFrame_;
    Size imagePixelSize_;
};

} // namespace vesk::kit
