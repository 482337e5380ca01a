#pragma once

#include <optional>

#include "VeskKit/Policies/Guidance/Geometry.h"

namespace vesk::kit {

/// Whether the pointer is on a highlighted control, and how large the ring
/// around a control is. Coordinates have y growing downward from the top of
/// the main display. Distances are in points.
struct WalkthroughHitTest {
    WalkthroughHitTest() = delete;

    static constexpr double defaultPaddingPoints = 12;
    static constexpr double minimumRadiusPoints = 22;
    static constexpr double maximumRadiusPoints = 160;

    /// Padding (at least 0; not a number counts as 0) plus half the
    /// control's shorter side, limited to 22...160; 22 for a control whose
    /// size is not finite.
    static double radius(const Rect& controlFrame, double padding);
    /// 22 when not finite or at most 22; 160 when above 160; else the radius.
    static double clampedRadius(double radius);
    /// Whether `point` lies in the circle; false unless everything is finite
    /// and the radius above 0.
    static bool contains(const Point& point, const Point& center, double radius);
    /// With a control frame: whether `point` lies in the frame grown by
    /// min(0.15 x its shorter side, 4) on each side (false for an invalid
    /// frame; the circle is not consulted). Without one: the circle test.
    static bool contains(const Point& point, const std::optional<Rect>& controlFrame, const Point& center,
                         double radius);
    static double distance(const Point& from, const Point& to);
    /// A mouse location with y growing upward turned into one with y growing
    /// downward: (x, mainDisplayHeight - y).
    static Point quartzPoint(const Point& appKitMouseLocation, double mainDisplayHeight);
};

/// Decides when the pointer has rested on a target long enough. Times are
/// readings of the caller's clock in seconds. A plain value the caller owns.
class WalkthroughPointerDwell {
public:
    WalkthroughPointerDwell() = default;

    /// When the pointer entered the target; nothing while it is outside.
    const std::optional<double>& enteredAt() const noexcept { return enteredAt_; }

    /// Feeds one sample. Inside with a finite time: true once the pointer has
    /// been inside for at least `duration` (and for as long as it stays);
    /// the first sample inside, or a time earlier than the entry, starts the
    /// dwell anew and gives false. Outside, or a time that is not finite,
    /// clears the dwell and gives false.
    bool update(bool isInside, double now, double duration);

    bool operator==(const WalkthroughPointerDwell&) const = default;

private:
    std::optional<double> enteredAt_;
};

} // namespace vesk::kit
