#include "VeskKit/Policies/Guidance/PermissionListHighlightPlacement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk::kit {

namespace {

constexpr double kMinimumListWidth = 160;
constexpr double kMinimumListHeight = 40;
// A list may reach this far above the heading's bottom edge.
constexpr double kHeadingTolerance = 2;

} // namespace

std::optional<Rect> PermissionListHighlightPlacement::frame(const Rect& settings, double contentLeft,
                                                            const Rect& heading,
                                                            const std::optional<Rect>& nextSectionHeading,
                                                            const std::vector<Candidate>& candidates) {
    if (!settings.isValid() || !heading.isValid() || !settings.contains(heading) || !std::isfinite(contentLeft) ||
        !(contentLeft <= heading.minX())) {
        return std::nullopt;
    }
    const double floorY = nextSectionHeading ? nextSectionHeading->maxY() : settings.minY();

    auto qualifies = [&](const Candidate& candidate) {
        const Rect& r = candidate.frame;
        if (!r.isValid() || !settings.contains(r) || !(contentLeft <= r.minX())) return false;
        if (!(r.width() >= kMinimumListWidth) || !(r.height() >= kMinimumListHeight)) return false;
        if (!(r.maxY() <= heading.minY() + kHeadingTolerance) || !(r.minY() >= floorY)) return false;
        if (r.intersects(heading)) return false;
        if (candidate.applicationRowCount <= 0 && candidate.switchFrames.empty()) return false;
        for (const Rect& toggle : candidate.switchFrames) {
            if (!toggle.isValid() || !r.contains(toggle)) return false;
        }
        if (candidate.kind == Kind::scrollArea && candidate.applicationRowCount <= 1 &&
            candidate.switchFrames.size() < 2) {
            return false;
        }
        return true;
    };

    std::vector<const Candidate*> qualifying;
    for (const Candidate& candidate : candidates) {
        if (qualifies(candidate)) qualifying.push_back(&candidate);
    }
    std::vector<const Candidate*> pool;
    std::copy_if(qualifying.begin(), qualifying.end(), std::back_inserter(pool),
                 [](const Candidate* candidate) { return candidate->kind != Kind::scrollArea; });
    if (pool.empty()) pool = qualifying;
    if (pool.empty()) return std::nullopt;

    auto area = [](const Rect& r) { return r.width() * r.height(); };
    const Candidate* choice = pool.front();
    for (const Candidate* member : pool) {
        if (area(member->frame) < area(choice->frame)) choice = member;
    }
    for (const Candidate* member : pool) {
        if (!member->frame.contains(choice->frame) && !choice->frame.contains(member->frame)) return std::nullopt;
    }
    return choice->frame;
}

} // namespace vesk::kit
