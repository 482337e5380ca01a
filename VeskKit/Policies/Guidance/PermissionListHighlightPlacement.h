#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "VeskKit/Policies/Guidance/Geometry.h"

namespace vesk::kit {

/// Which accessibility element of the settings window is the app list to
/// outline. Coordinates have y growing upward.
struct PermissionListHighlightPlacement {
    PermissionListHighlightPlacement() = delete;

    enum class Kind { list, table, scrollArea };

    struct Candidate {
        Rect frame;
        Kind kind = Kind::list;
        /// How many application rows the element holds.
        std::int64_t applicationRowCount = 0;
        /// The on/off switches found inside it.
        std::vector<Rect> switchFrames;

        Candidate(Rect frame, Kind kind, std::int64_t applicationRowCount, std::vector<Rect> switchFrames)
            : frame(frame), kind(kind), applicationRowCount(applicationRowCount),
              switchFrames(std::move(switchFrames)) {}
    };

    /// The frame to outline: the smallest qualifying candidate below the
    /// heading (and above the next section's heading), preferring lists and
    /// tables over scroll areas. Nothing when the arguments are unusable,
    /// nothing qualifies, or the qualifying elements are separate lists
    /// rather than nested ones.
    static std::optional<Rect> frame(const Rect& settings, double contentLeft, const Rect& heading,
                                     const std::optional<Rect>& nextSectionHeading,
                                     const std::vector<Candidate>& candidates);
};

} // namespace vesk::kit
