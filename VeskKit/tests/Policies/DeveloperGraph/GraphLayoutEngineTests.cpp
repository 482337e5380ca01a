#include "VeskKit/Policies/DeveloperGraph/GraphLayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::kit {
namespace {

Entity entity(std::string id) {
    Entity e;
    e.id = std::move(id);
    return e;
}

Edge edge(std::string src, std::string dst, double confidence) {
    Edge e;
    e.src = std::move(src);
    e.dst = std::move(dst);
    e.confidence = confidence;
    return e;
}

TEST(GraphLayoutEngine, SeedPointsComeFromTheIdentifiersHash) {
    const auto empty = GraphLayoutEngine::seedPoint("");
    EXPECT_DOUBLE_EQ(empty.x, 8997.0 / 65535 * 0.8 + 0.1);
    EXPECT_DOUBLE_EQ(empty.y, 33826.0 / 65535 * 0.8 + 0.1);
    const auto abc = GraphLayoutEngine::seedPoint("abc");
    EXPECT_DOUBLE_EQ(abc.x, 22347.0 / 65535 * 0.8 + 0.1);
    EXPECT_DOUBLE_EQ(abc.y, 1345.0 / 65535 * 0.8 + 0.1);
}

TEST(GraphLayoutEngine, SmallGraphs) {
    EXPECT_TRUE(GraphLayoutEngine::positions({}, {edge("a", "b", 1)}).empty());
    const auto single = GraphLayoutEngine::positions({entity("a")}, {edge("a", "a", 1)});
    EXPECT_EQ(single.at("a"), (GraphPoint{0.5, 0.5}));
}

TEST(GraphLayoutEngine, IsDeterministicBoundedAndIgnoresUnusableEdges) {
    std::vector<Entity> entities;
    for (int i = 0; i < 30; ++i) entities.push_back(entity("entity-" + std::to_string(i)));
    std::vector<Edge> edges{edge("entity-0", "entity-1", 0.9), edge("entity-2", "entity-3", 0.2)};
    const auto first = GraphLayoutEngine::positions(entities, edges);
    EXPECT_EQ(first, GraphLayoutEngine::positions(entities, edges));
    ASSERT_EQ(first.size(), 30u);
    for (const auto& [id, point] : first) {
        EXPECT_GE(point.x, 0.06) << id;
        EXPECT_LE(point.x, 0.94) << id;
        EXPECT_GE(point.y, 0.06) << id;
        EXPECT_LE(point.y, 0.94) << id;
    }
    auto noisy = edges;
    noisy.push_back(edge("entity-4", "missing", 1));
    noisy.push_back(edge("entity-5", "entity-5", 1));
    EXPECT_EQ(GraphLayoutEngine::positions(entities, noisy), first);

    // A second spring between the same pair pulls harder.
    const std::vector<Entity> pair{entity("left"), entity("right")};
    auto distance = [](const std::map<std::string, GraphPoint>& p) {
        return std::hypot(p.at("left").x - p.at("right").x, p.at("left").y - p.at("right").y);
    };
    const double one = distance(GraphLayoutEngine::positions(pair, {edge("left", "right", 1)}));
    const double none = distance(GraphLayoutEngine::positions(pair, {}));
    const double two =
        distance(GraphLayoutEngine::positions(pair, {edge("left", "right", 1), edge("right", "left", 1)}));
    EXPECT_NE(one, none);
    EXPECT_NE(two, one);
}

} // namespace
} // namespace vesk::kit
