#include "VeskKit/Policies/DeveloperGraph/GraphLayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace vesk::kit {

namespace {

constexpr int kIterations = 42;
constexpr double kMinimumSquaredDistance = 0.0008;
constexpr double kStiffness = 0.055;
constexpr double kMinimumLinkLength = 0.001;
constexpr double kCentrePull = 0.012;
constexpr double kLow = 0.06;
constexpr double kHigh = 0.94;

struct Link {
    std::size_t a;
    std::size_t b;
    double confidence;
};

} // namespace

GraphPoint GraphLayoutEngine::seedPoint(std::string_view id) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : id) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    const double x = static_cast<double>(hash & 0xffff) / 65535.0 * 0.8 + 0.1;
    const double y = static_cast<double>((hash >> 16) & 0xffff) / 65535.0 * 0.8 + 0.1;
    return {x, y};
}

std::map<std::string, GraphPoint> GraphLayoutEngine::positions(const std::vector<Entity>& entities,
                                                               const std::vector<Edge>& edges) {
    const std::size_t n = entities.size();
    if (n == 0) return {};
    if (n == 1) return {{entities.front().id, GraphPoint{0.5, 0.5}}};

    std::unordered_map<std::string_view, std::size_t> index;
    std::vector<GraphPoint> position(n);
    for (std::size_t i = 0; i < n; ++i) {
        index[entities[i].id] = i;
        position[i] = seedPoint(entities[i].id);
    }
    std::vector<Link> links;
    for (const auto& edge : edges) {
        const auto src = index.find(edge.src);
        const auto dst = index.find(edge.dst);
        if (src == index.end() || dst == index.end() || src->second == dst->second) continue;
        links.push_back({src->second, dst->second, edge.confidence});
    }

    const double k = std::min(0.1 / std::sqrt(static_cast<double>(n)), 0.0024);
    std::vector<GraphPoint> displacement(n);
    for (int r = 0; r < kIterations; ++r) {
        std::fill(displacement.begin(), displacement.end(), GraphPoint{});
        for (std::size_t i = 0; i + 1 < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const double dx = position[i].x - position[j].x;
                const double dy = position[i].y - position[j].y;
                const double s = std::max(dx * dx + dy * dy, kMinimumSquaredDistance);
                const double root = std::sqrt(s);
                const double fx = dx / root * (k / s);
                const double fy = dy / root * (k / s);
                displacement[i].x += fx;
                displacement[i].y += fy;
                displacement[j].x -= fx;
                displacement[j].y -= fy;
            }
        }
        for (const auto& link : links) {
            const double dx = position[link.b].x - position[link.a].x;
            const double dy = position[link.b].y - position[link.a].y;
            const double length = std::max(std::sqrt(dx * dx + dy * dy), kMinimumLinkLength);
            const double rest = 0.12 + 0.1 * (1 - link.confidence);
            const double pull = (length - rest) * kStiffness;
            const double fx = dx / length * pull;
            const double fy = dy / length * pull;
            displacement[link.a].x += fx;
            displacement[link.a].y += fy;
            displacement[link.b].x -= fx;
            displacement[link.b].y -= fy;
        }
        const double limit = 0.052 * (1 - static_cast<double>(r) / 52);
        for (std::size_t i = 0; i < n; ++i) {
            double sx = displacement[i].x + (0.5 - position[i].x) * kCentrePull;
            double sy = displacement[i].y + (0.5 - position[i].y) * kCentrePull;
            const double length = std::sqrt(sx * sx + sy * sy);
            if (length > limit) {
                sx = sx / length * limit;
                sy = sy / length * limit;
            }
            position[i].x = std::clamp(position[i].x + sx, kLow, kHigh);
            position[i].y = std::clamp(position[i].y + sy, kLow, kHigh);
        }
    }
    std::map<std::string, GraphPoint> out;
    for (std::size_t i = 0; i < n; ++i) out[entities[i].id] = position[i];
    return out;
}

} // namespace vesk::kit
