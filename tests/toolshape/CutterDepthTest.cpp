// The round cutter drawn into a real depth buffer: seen from below, the depths
// trace the ball end where the solid is placed.
#include "tests/support/EglTestContext.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ToolShape.h"

namespace {

constexpr int kSize = 64;

TEST(CutterDepth, BallEndShowsInTheDepthBuffer) {
    EglTestContext gl(kSize, kSize);
    ASSERT_TRUE(gl.ok()) << gl.error();
    const bool saved = g_bMetric;
    g_bMetric = true;
    CToolClass tool;
    tool.diameter = 0.5;
    tool.bottomRad = 0.25;
    tool.fluteLength = 1.0;
    C3dObject cutter;
    BuildRoundToolSolid(cutter, tool);
    g_bMetric = saved;
    ASSERT_FALSE(cutter.vertices.empty());

    // A view of [-0.5, 0.5]^2 and z in [-10, 10]; the greater depth wins, so
    // each pixel keeps the lowest point of the solid.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, 0.5, -0.5, 0.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    cutter.position = GLPoint(0.125, 0, 0.3);
    cutter.DrawSolid(true);
    glFinish();
    const auto depth = gl.readDepths();

    auto zAt = [&](double x, double y) {
        const int px = static_cast<int>((x + 0.5) * kSize);
        const int py = static_cast<int>((y + 0.5) * kSize);
        const float d = depth[static_cast<size_t>(py * kSize + px)];
        return -(2.0 * d - 1.0) * 10.0;
    };
    const double half = 0.5 / kSize; // the centre of a pixel
    // The tip at the placed position, the ball rising away from it.
    EXPECT_NEAR(zAt(0.125 + half, half), 0.3, 0.01);
    for (double dx : {0.1, 0.2}) {
        const double x = dx + half;
        // The corner rings are 2 r sin(alpha) + 0.05 wide: the ball sits
        // round the 0.05 tip flat.
        const double off = x - 0.025;
        const double ball = 0.25 - std::sqrt(0.25 * 0.25 - off * off);
        EXPECT_NEAR(zAt(0.125 + x, half), 0.3 + ball, 0.01) << dx;
        EXPECT_NEAR(zAt(0.125 - x, half), 0.3 + ball, 0.01) << dx;
    }
    // Outside the cutter nothing was drawn.
    EXPECT_EQ(depth[static_cast<size_t>((kSize / 2) * kSize + 2)], 0.0f);
    EXPECT_EQ(cutter.displayList, 0u);
}

} // namespace
