// The view without a window: the projection that fits the job, zoom limits,
// presets and the double click, and the tool path's line pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "display/SimView.h"

namespace {

TEST(FitExtents, TheLargerSideFillsTheShorterSideOfTheWindow) {
    const GLBox box(GLPoint(0, 0, -10), GLPoint(100, 50, 5));
    const OrthoView v = FitExtents(box, 400, 200);
    EXPECT_DOUBLE_EQ(v.aspectX, 0.5);
    EXPECT_DOUBLE_EQ(v.aspectY, 1.0);
    EXPECT_DOUBLE_EQ(v.left, -50);
    EXPECT_DOUBLE_EQ(v.right, 150);
    EXPECT_DOUBLE_EQ(v.bottom, -25);
    EXPECT_DOUBLE_EQ(v.top, 75);
    EXPECT_DOUBLE_EQ(v.nearZ, 500);
    EXPECT_DOUBLE_EQ(v.farZ, -500);

    // A tall window widens Y instead; all moves below Z = 1 reach 100.
    const OrthoView tall = FitExtents(GLBox(GLPoint(0, 0, -3), GLPoint(40, 40, 0.5)), 200, 400);
    EXPECT_DOUBLE_EQ(tall.aspectY, 0.5);
    EXPECT_DOUBLE_EQ(tall.left, 0);
    EXPECT_DOUBLE_EQ(tall.right, 40);
    EXPECT_DOUBLE_EQ(tall.bottom, -20);
    EXPECT_DOUBLE_EQ(tall.top, 60);
    EXPECT_DOUBLE_EQ(tall.nearZ, 10000);
    EXPECT_DOUBLE_EQ(tall.farZ, -10000);
}

TEST(ViewState, WheelAndDragZoomKeepTheirOwnLimits) {
    SimViewState s;
    EXPECT_DOUBLE_EQ(s.zoom, 1.2);
    s.Wheel(120);
    EXPECT_NEAR(s.zoom, 1.32, 1e-12);
    s.zoom = 999;
    s.Wheel(120);
    EXPECT_DOUBLE_EQ(s.zoom, 1000);
    s.zoom = 0.05;
    s.Wheel(-120);
    EXPECT_DOUBLE_EQ(s.zoom, 0.05);
    s.zoom = 1;
    s.ZoomDrag(300, 200); // 100 pixels up
    EXPECT_DOUBLE_EQ(s.zoom, 2);
    s.ZoomDrag(0, 1000);
    EXPECT_DOUBLE_EQ(s.zoom, 0.005);
    s.ZoomDrag(1000000, 0);
    EXPECT_DOUBLE_EQ(s.zoom, 1500);
}

bool SameOrientation(const quaternion& a, const quaternion& b) {
    return std::fabs(a.s - b.s) < 1e-6f && std::fabs(a.x() - b.x()) < 1e-6f &&
           std::fabs(a.y() - b.y()) < 1e-6f && std::fabs(a.z() - b.z()) < 1e-6f;
}

TEST(ViewState, PresetsTurnOnlyAndBecomeTheHomeOfTheDoubleClick) {
    SimViewState s;
    EXPECT_TRUE(SameOrientation(s.ball.orientation, orientationFromAngles(30, -20, 0)));
    s.zoom = 3;
    s.pan[0] = 7;
    ASSERT_TRUE(s.SetViewPreset(1));
    EXPECT_TRUE(SameOrientation(s.ball.orientation, orientationFromAngles(90, 0, 0)));
    EXPECT_DOUBLE_EQ(s.zoom, 3);
    EXPECT_DOUBLE_EQ(s.pan[0], 7);
    EXPECT_FALSE(s.SetViewPreset(4));
    EXPECT_FALSE(s.SetViewPreset(-1));
    EXPECT_TRUE(SameOrientation(s.ball.orientation, orientationFromAngles(90, 0, 0)));

    s.ball.orientation = orientationFromAngles(10, 10, 10);
    s.Home();
    EXPECT_TRUE(SameOrientation(s.ball.orientation, orientationFromAngles(90, 0, 0)));
    EXPECT_DOUBLE_EQ(s.zoom, 1);
    EXPECT_DOUBLE_EQ(s.pan[0], 0);
    ASSERT_TRUE(s.SetViewPreset(3));
    EXPECT_TRUE(SameOrientation(s.ball.orientation, unitquaternion()));
}

PathVertex V(double x, double y, double z, double a = 0, bool marked = false, bool arc = false) {
    return PathVertex{GLPoint(x, y, z, a), marked, arc};
}

TEST(PathSegments, ColoursAndDirectionOfPlainMoves) {
    const std::vector<PathVertex> path = {V(0, 0, 5), V(10, 0, 5), V(10, 10, -1, 0, true),
                                          V(5, 5, -1, 0, false, true), V(0, 0, -1, 0, true, true)};
    const GLBox box(GLPoint(0, 0, -1), GLPoint(10, 10, 5));
    const std::vector<PathSegment> s = BuildPathSegments(path, box);
    ASSERT_EQ(s.size(), 4u);
    // From the new point back to the previous one.
    EXPECT_EQ(s[0].from, GLPoint(10, 0, 5));
    EXPECT_EQ(s[0].to, GLPoint(0, 0, 5));
    const float green[3] = {0, 0.6f, 0};
    const float red[3] = {1, 0, 0};
    const float cyan[3] = {0, 0.6f, 0.6f};
    const float* expected[4] = {green, red, cyan, cyan};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(s[i].rgb[c], expected[i][c]) << i;
    EXPECT_TRUE(BuildPathSegments({}, box).empty());
    EXPECT_TRUE(BuildPathSegments({V(1, 1, 1)}, box).empty());
}

TEST(PathSegments, ARotaryJobIsLiftedTurnedAndDrawnInTenPieces) {
    // Z spans -2 .. 1: lifted by 15; a turns from 0 to 90 on the second move.
    const std::vector<PathVertex> path = {V(0, 0, 1, 0), V(10, 0, -2, 0), V(10, 0, -2, 90)};
    const GLBox box(GLPoint(0, 0, -2, 0), GLPoint(10, 0, 1, 90));
    const std::vector<PathSegment> s = BuildPathSegments(path, box);
    ASSERT_EQ(s.size(), 1u + 11u);
    // Axes exchanged: (y, z, x) of the lifted point.
    EXPECT_EQ(s[0].from, GLPoint(0, 13, 10, 0));
    EXPECT_EQ(s[0].to, GLPoint(0, 16, 0, 0));
    // The turning move runs from the new point back to the previous one:
    // the first piece has no length and starts at the new point turned by
    // its 90 degrees about X; the last ends at the previous point, unturned.
    EXPECT_EQ(s[1].from, s[1].to);
    GLPoint start(10, 0, 13, 90);
    start.rotateAboutAxis(90, GLPoint(1, 0, 0));
    EXPECT_NEAR(s[1].from.x(), start.y(), 1e-9);
    EXPECT_NEAR(s[1].from.y(), start.z(), 1e-9);
    EXPECT_NEAR(s[1].from.z(), start.x(), 1e-9);
    EXPECT_DOUBLE_EQ(s[1].from.a(), 90);
    EXPECT_NEAR(std::fabs(s[1].from.x()), 13, 1e-5); // turned: the lift lies along Y now
    const GLPoint last = s.back().to;
    EXPECT_NEAR(last.x(), 0, 1e-9);
    EXPECT_NEAR(last.y(), 13, 1e-9);
    EXPECT_NEAR(last.z(), 10, 1e-9);
    EXPECT_NEAR(last.a(), 0, 1e-9);
    for (std::size_t i = 1; i + 1 < s.size(); ++i)
        EXPECT_EQ(s[i].to, s[i + 1].from) << i;
}

} // namespace
