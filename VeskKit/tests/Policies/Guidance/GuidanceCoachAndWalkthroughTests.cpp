#include "VeskKit/Policies/Guidance/PermissionCoachPlacement.h"
#include "VeskKit/Policies/Guidance/PermissionListHighlightPlacement.h"
#include "VeskKit/Policies/Guidance/WalkthroughHitTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk::kit {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Rect kSettings(400, 300, 800, 600);
const Size kPanel{300, 120};

TEST(GuidanceCoachPlacement, Candidates) {
    const struct {
        const char* name;
        Rect visible;
        std::optional<Rect> heading;
        std::optional<Point> expected;
    } table[] = {
        {"above the window", Rect(0, 0, 1920, 1050), std::nullopt, Point{755, 908}},
        {"right of the window", Rect(0, 0, 1920, 950), std::nullopt, Point{1208, 780}},
        {"above the heading, over the window", Rect(0, 0, 1920, 1050), Rect(700, 820, 200, 20), Point{755, 848}},
        {"left of the window", Rect(0, 0, 1500, 950), std::nullopt, Point{92, 780}},
        {"nowhere", Rect(300, 200, 1000, 750), std::nullopt, std::nullopt},
    };
    for (const auto& row : table) {
        EXPECT_EQ(PermissionCoachPlacement::origin(kSettings, row.visible, kPanel, row.heading), row.expected)
            << row.name;
    }
    EXPECT_EQ(PermissionCoachPlacement::origin(std::nullopt, Rect(0, 0, 1920, 1050), kPanel, std::nullopt),
              std::nullopt);
}

TEST(GuidanceCoachPlacement, NarrowWindowsHaveASmallerSidebarAndTheCentreStaysOnScreen) {
    // 0.3 x 400 = 120 of sidebar: centre 0 + 120 + 140 - 150 = 110.
    EXPECT_EQ(PermissionCoachPlacement::origin(Rect(0, 100, 400, 300), Rect(0, 0, 1920, 1050), kPanel, std::nullopt),
              (Point{110, 408}));
    // The centre is pulled in to 8 points from the visible frame's edge.
    EXPECT_EQ(
        PermissionCoachPlacement::origin(Rect(1700, 100, 400, 300), Rect(0, 0, 1920, 1050), kPanel, std::nullopt),
        (Point{1612, 408}));
}

using Highlight = PermissionListHighlightPlacement;
using Kind = Highlight::Kind;

// Settings window (0, 0)-(1000, 800); content from x 250; heading under y 700.
const Rect kWindow(0, 0, 1000, 800);
const Rect kHeading(260, 700, 300, 24);

Highlight::Candidate candidate(Rect frame, Kind kind = Kind::list, std::int64_t rows = 3,
                               std::vector<Rect> switches = {}) {
    return Highlight::Candidate(frame, kind, rows, std::move(switches));
}

TEST(GuidanceListHighlight, QualifyingCandidates) {
    const struct {
        const char* name;
        Highlight::Candidate candidate;
        bool qualifies;
    } table[] = {
        {"list below the heading", candidate(Rect(260, 100, 500, 300)), true},
        {"top edge 10 below the heading", candidate(Rect(260, 300, 500, 390)), true},
        {"top edge touching the heading", candidate(Rect(260, 300, 500, 400)), true},
        {"top edge 3 above the heading's bottom", candidate(Rect(260, 300, 500, 403)), false},
        {"overlapping the heading within tolerance", candidate(Rect(260, 300, 500, 401)), false},
        {"beside the heading within tolerance", candidate(Rect(600, 300, 300, 401)), true},
        {"too narrow", candidate(Rect(260, 300, 150, 300)), false},
        {"too low", candidate(Rect(260, 300, 500, 39)), false},
        {"left of the content", candidate(Rect(240, 300, 500, 300)), false},
        {"outside the window", candidate(Rect(600, 300, 500, 300)), false},
        {"invalid", candidate(Rect(260, 300, kNaN, 300)), false},
        {"no rows and no switches", candidate(Rect(260, 300, 500, 300), Kind::table, 0), false},
        {"switches only", candidate(Rect(260, 300, 500, 300), Kind::table, 0, {Rect(700, 500, 30, 20)}), true},
        {"switch outside", candidate(Rect(260, 300, 500, 300), Kind::list, 3, {Rect(770, 500, 30, 20)}), false},
        {"empty switch", candidate(Rect(260, 300, 500, 300), Kind::list, 3, {Rect(700, 500, 0, 20)}), false},
        {"scroll area, one row, one switch",
         candidate(Rect(260, 300, 500, 300), Kind::scrollArea, 1, {Rect(700, 500, 30, 20)}), false},
        {"scroll area, one row, two switches",
         candidate(Rect(260, 300, 500, 300), Kind::scrollArea, 1, {Rect(700, 500, 30, 20), Rect(700, 400, 30, 20)}),
         true},
        {"scroll area, two rows", candidate(Rect(260, 300, 500, 300), Kind::scrollArea, 2), true},
    };
    for (const auto& row : table) {
        const auto frame = Highlight::frame(kWindow, 250, kHeading, std::nullopt, {row.candidate});
        EXPECT_EQ(frame.has_value(), row.qualifies) << row.name;
        if (frame) {
            EXPECT_EQ(*frame, row.candidate.frame) << row.name;
        }
    }
}

TEST(GuidanceListHighlight, TheNextSectionHeadingIsTheFloor) {
    const auto list = candidate(Rect(260, 300, 500, 390));
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, Rect(260, 280, 200, 20), {list}), list.frame);
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, Rect(260, 290, 200, 20), {list}), std::nullopt);
}

TEST(GuidanceListHighlight, Choice) {
    const auto scroll = candidate(Rect(255, 100, 600, 595), Kind::scrollArea, 4);
    const auto table = candidate(Rect(260, 300, 500, 390), Kind::table, 4);
    const auto inner = candidate(Rect(270, 310, 400, 300), Kind::list, 4);
    const auto beside = candidate(Rect(780, 300, 200, 390), Kind::list, 4);

    // Scroll areas only when nothing else qualifies.
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, std::nullopt, {scroll, table}), table.frame);
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, std::nullopt, {scroll}), scroll.frame);
    // Nested lists: the smallest.
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, std::nullopt, {table, inner}), inner.frame);
    // Separate lists: the app's row cannot be placed.
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, std::nullopt, {table, beside}), std::nullopt);
    EXPECT_EQ(Highlight::frame(kWindow, 250, kHeading, std::nullopt, {}), std::nullopt);
}

TEST(GuidanceListHighlight, UnusableArguments) {
    const std::vector<Highlight::Candidate> list{candidate(Rect(260, 300, 500, 390))};
    EXPECT_EQ(Highlight::frame(kWindow, 270, kHeading, std::nullopt, list), std::nullopt); // content right of heading
    EXPECT_EQ(Highlight::frame(kWindow, kNaN, kHeading, std::nullopt, list), std::nullopt);
    EXPECT_EQ(Highlight::frame(kWindow, 250, Rect(260, 790, 300, 24), std::nullopt, list), std::nullopt);
    EXPECT_EQ(Highlight::frame(Rect(0, 0, kInf, 800), 250, kHeading, std::nullopt, list), std::nullopt);
    EXPECT_EQ(Highlight::frame(kWindow, 250, Rect(260, 700, 0, 24), std::nullopt, list), std::nullopt);
}

TEST(GuidanceWalkthrough, Radius) {
    const std::pair<Rect, double> table[] = {
        {Rect(0, 0, 20, 20), 22},   {Rect(0, 0, 100, 60), 42},   {Rect(0, 0, 1000, 600), 160},
        {Rect(0, 0, kInf, 20), 22}, {Rect(0, 0, 20, kNaN), 22},  {Rect(0, 0, -100, 60), 42},
    };
    for (const auto& [frame, radius] : table) {
        EXPECT_EQ(WalkthroughHitTest::radius(frame, WalkthroughHitTest::defaultPaddingPoints), radius);
    }
    EXPECT_EQ(WalkthroughHitTest::radius(Rect(0, 0, 100, 60), -50), 30);
    EXPECT_EQ(WalkthroughHitTest::radius(Rect(0, 0, 100, 60), kNaN), 30);
    EXPECT_EQ(WalkthroughHitTest::radius(Rect(0, 0, 100, 60), kInf), 22);

    EXPECT_EQ(WalkthroughHitTest::clampedRadius(kNaN), 22);
    EXPECT_EQ(WalkthroughHitTest::clampedRadius(22), 22);
    EXPECT_EQ(WalkthroughHitTest::clampedRadius(22.5), 22.5);
    EXPECT_EQ(WalkthroughHitTest::clampedRadius(160.01), 160);
}

TEST(GuidanceWalkthrough, HitTests) {
    // A 40 x 20 control grows by 3 points; a 100 x 100 one by 4, not 15.
    const Rect small(100, 100, 40, 20);
    EXPECT_TRUE(WalkthroughHitTest::contains(Point{97, 110}, small, Point{0, 0}, 0));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{96.5, 110}, small, Point{0, 0}, 0));
    EXPECT_TRUE(WalkthroughHitTest::contains(Point{143, 123}, small, Point{0, 0}, 0));
    const Rect large(100, 100, 100, 100);
    EXPECT_TRUE(WalkthroughHitTest::contains(Point{96, 150}, large, Point{0, 0}, 0));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{95.9, 150}, large, Point{0, 0}, 0));
    // With a frame the circle is not consulted; an invalid frame never hits.
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{0, 0}, small, Point{0, 0}, 100));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{110, 110}, Rect(100, 100, 0, 20), Point{110, 110}, 100));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{kNaN, 110}, small, Point{0, 0}, 0));

    // Without a frame: the circle, edge included.
    EXPECT_TRUE(WalkthroughHitTest::contains(Point{3, 4}, std::nullopt, Point{0, 0}, 5));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{3, 4.01}, std::nullopt, Point{0, 0}, 5));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{0, 0}, std::nullopt, Point{0, 0}, 0));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{0, 0}, Point{0, 0}, kInf));
    EXPECT_FALSE(WalkthroughHitTest::contains(Point{0, 0}, Point{kNaN, 0}, 5));

    EXPECT_EQ(WalkthroughHitTest::distance(Point{1, 1}, Point{4, 5}), 5);
    EXPECT_EQ(WalkthroughHitTest::quartzPoint(Point{10, 300}, 1080), (Point{10, 780}));
}

TEST(GuidanceWalkthrough, PointerDwell) {
    WalkthroughPointerDwell dwell;
    EXPECT_FALSE(dwell.update(true, 10.0, 0.6));
    EXPECT_FALSE(dwell.update(true, 10.5, 0.6));
    EXPECT_TRUE(dwell.update(true, 10.75, 0.6));
    EXPECT_TRUE(dwell.update(true, 12.0, 0.6));
    EXPECT_EQ(dwell.enteredAt(), 10.0);
    EXPECT_FALSE(dwell.update(false, 11.0, 0.6));
    EXPECT_EQ(dwell.enteredAt(), std::nullopt);
    EXPECT_FALSE(dwell.update(true, 11.25, 0.6));
    EXPECT_FALSE(dwell.update(true, 9.0, 0.6)); // the clock went back: restart at 9
    EXPECT_EQ(dwell.enteredAt(), 9.0);
    EXPECT_TRUE(dwell.update(true, 9.75, 0.6));
    EXPECT_FALSE(dwell.update(true, kNaN, 0.6));
    EXPECT_EQ(dwell.enteredAt(), std::nullopt);
    // A negative duration counts as 0.
    EXPECT_FALSE(dwell.update(true, 1.0, -1));
    EXPECT_TRUE(dwell.update(true, 1.0, -1));
}

} // namespace
} // namespace vesk::kit
