#pragma once

#include <optional>

#include "VeskKit/Policies/Guidance/Geometry.h"

namespace vesk::kit {

/// Where the permission coach panel goes beside the system settings window.
/// Coordinates have y growing upward.
struct PermissionCoachPlacement {
    PermissionCoachPlacement() = delete;

    /// The panel's origin (its minimum corner), or nothing. Candidates, in
    /// order: just above the heading (only with one), just above the window,
    /// right of the window and left of it (top edges aligned), horizontally
    /// centred over the window's content right of its sidebar. The first
    /// candidate that lies inside the visible frame inset by 8 and either
    /// sits above the heading or does not overlap the window wins. Nothing
    /// without a settings window or when no candidate fits.
    static std::optional<Point> origin(const std::optional<Rect>& settings, const Rect& visible, const Size& size,
                                       const std::optional<Rect>& heading);
};

} // namespace vesk::kit
