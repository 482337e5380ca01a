#include "VeskKit/Policies/Guidance/GuidanceImageSpace.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk::kit {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Frame at (100, 50), 800 x 600 points; image 1600 x 1200 pixels: both scales 2.
GuidanceImageSpace space() { return *GuidanceImageSpace::make(Rect(100, 50, 800, 600), Size{1600, 1200}); }

TEST(GuidanceImageSpace, Construction) {
    const GuidanceImageSpace s = space();
    EXPECT_EQ(s.scaleX(), 2);
    EXPECT_EQ(s.scaleY(), 2);
    EXPECT_EQ(s.imageBounds(), Rect(0, 0, 1600, 1200));

    const struct {
        Rect frame;
        Size pixels;
    } refused[] = {
        {Rect(0, 0, 0, 600), {1600, 1200}},  {Rect(0, 0, 800, 600), {1600, 0}},
        {Rect(kInf, 0, 800, 600), {1600, 1200}}, {Rect(0, kNaN, 800, 600), {1600, 1200}},
        {Rect(0, 0, 800, kInf), {1600, 1200}},   {Rect(0, 0, 800, 600), {kNaN, 1200}},
        {Rect(0, 0, 800, 600), {-1600, 1200}},   {Rect(0, 0, 800, 600), {1600, kInf}},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(GuidanceImageSpace::make(row.frame, row.pixels), std::nullopt);
    }

    // A negative width reaches leftwards and is measured by its absolute value.
    const auto flipped = GuidanceImageSpace::make(Rect(900, 50, -800, 600), Size{1600, 1200});
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->scaleX(), 2);
    EXPECT_EQ(flipped->point(Point{200, 100}), (Point{200, 100}));
}

TEST(GuidanceImageSpace, MapsPointsAndRectanglesBothWays) {
    const GuidanceImageSpace s = space();
    EXPECT_EQ(s.point(Point{200, 100}), (Point{200, 100}));
    EXPECT_EQ(s.imagePixel(Point{200, 100}), (Point{200, 100}));
    EXPECT_EQ(s.point(Point{0, 0}), (Point{100, 50}));
    EXPECT_EQ(s.imagePixel(Point{900, 650}), (Point{1600, 1200}));

    const Rect points(150, 80, 10, 20);
    EXPECT_EQ(s.imagePixels(points), Rect(100, 60, 20, 40));
    EXPECT_EQ(s.pointRect(s.imagePixels(points)), points);

    // Different scales per axis.
    const auto uneven = GuidanceImageSpace::make(Rect(0, 0, 100, 100), Size{300, 50});
    EXPECT_EQ(uneven->imagePixel(Point{10, 10}), (Point{30, 5}));
    EXPECT_EQ(uneven->pointRect(Rect(30, 5, 30, 5)), Rect(10, 10, 10, 10));
}

TEST(GuidanceImageSpace, ClampsPoints) {
    const GuidanceImageSpace s = space();
    const struct {
        Point in;
        std::optional<Point> out;
    } table[] = {
        {{-8, 5}, Point{0, 5}},          {{-8.5, 5}, std::nullopt},       {{1608, 1208}, Point{1600, 1200}},
        {{1608.1, 0}, std::nullopt},     {{5, -8.01}, std::nullopt},      {{800, 600}, Point{800, 600}},
        {{kNaN, 5}, std::nullopt},       {{5, kInf}, std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(s.clampedToImage(row.in), row.out) << row.in.x << "," << row.in.y;
    }
}

TEST(GuidanceImageSpace, ClampsRectangles) {
    const GuidanceImageSpace s = space();
    const struct {
        Rect in;
        std::optional<Rect> out;
    } table[] = {
        {Rect(-10, -10, 20, 20), Rect(0, 0, 10, 10)},
        {Rect(1599.5, 0, 10, 10), std::nullopt},
        {Rect(1599, 1199, 10, 10), Rect(1599, 1199, 1, 1)},
        {Rect(2000, 0, 10, 10), std::nullopt},
        {Rect(10, 10, -10, 5), Rect(0, 10, 10, 5)},
        {Rect(-100, -100, 4000, 4000), Rect(0, 0, 1600, 1200)},
        {Rect(0, 0, kInf, 10), std::nullopt},
        {Rect(kNaN, 0, 10, 10), std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(s.clampedToImage(row.in), row.out) << row.in.origin.x << "," << row.in.origin.y;
    }
}

TEST(GuidanceImageSpace, PlausibleTargets) {
    const GuidanceImageSpace s = space();
    const std::pair<Rect, bool> table[] = {
        {Rect(0, 0, 4, 4), true},          {Rect(0, 0, 3.9, 40), false},   {Rect(0, 0, 40, 3.9), false},
        {Rect(0, 0, 1280, 1200), true},    {Rect(0, 0, 1440, 1200), false}, {Rect(10, 10, -4, -4), true},
        {Rect(0, 0, kInf, 10), false},     {Rect(0, 0, kNaN, 10), false},
    };
    for (const auto& [rect, plausible] : table) {
        EXPECT_EQ(s.isPlausibleTargetRect(rect), plausible) << rect.size.width << "x" << rect.size.height;
    }
}

TEST(GuidanceImageSpace, Outset) {
    const GuidanceImageSpace s = space();
    EXPECT_EQ(s.outset(Rect(100, 100, 10, 10), 4), Rect(92, 92, 26, 26));
    EXPECT_EQ(s.outset(Rect(0, 0, 10, 10), 4), Rect(0, 0, 18, 18));
    EXPECT_EQ(s.outset(Rect(100, 100, 10, 10), -2), Rect(104, 104, 2, 2));
    // Shrunk to nothing, or entirely outside the image: the rectangle as it was.
    EXPECT_EQ(s.outset(Rect(100, 100, 10, 10), -3), Rect(100, 100, 10, 10));
    EXPECT_EQ(s.outset(Rect(5000, 5000, 10, 10), 4), Rect(5000, 5000, 10, 10));
}

} // namespace
} // namespace vesk::kit
