#pragma once

#include "VeskKit/Records/Edge.h"
#include "VeskKit/Records/Entity.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::kit {

/// A point in normalised graph coordinates: (0.5, 0.5) is the centre of the
/// graph area, x grows to the right and y downward.
struct GraphPoint {
    double x = 0;
    double y = 0;
    bool operator==(const GraphPoint&) const = default;
};

/// The developer memory graph's layout: a small deterministic force-directed
/// layout (seeded from each identifier's hash; 42 iterations of pairwise
/// repulsion, springs along relations weighted by confidence and a weak pull
/// to the centre, with a shrinking step limit; every coordinate kept within
/// [0.06, 0.94]). Pure functions; any thread. A call costs 42 × n(n−1)/2 pair
/// evaluations, so the view runs it off its own thread.
struct GraphLayoutEngine {
    GraphLayoutEngine() = delete;

    /// Within [0.1, 0.9] on both axes, from the 64-bit FNV-1a hash of the
    /// identifier's UTF-8 bytes (bits 0-15 for x, 16-31 for y).
    static GraphPoint seedPoint(std::string_view id);
    /// One point per entity identifier. Relations naming an entity not in
    /// the list, and loops, have no effect.
    static std::map<std::string, GraphPoint> positions(const std::vector<Entity>& entities,
                                                       const std::vector<Edge>& edges);
};

} // namespace vesk::kit
