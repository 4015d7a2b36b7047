// The stock drawn in the colours of its deviation from the design: the
// colour lookup, and the cells drawn off-screen and read back.
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/SimBlock3d.h"
#include "engine/compare/StockColouring.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// A deviation over X 0..100, Y 0..100 in 10 x 10 pixels: gouge of 1 on the
// left half, excess of 1 on the right, within a tolerance of 0.05 along the
// top row.
DeviationResult HalfAndHalf() {
    DeviationResult r;
    r.frame.pixelsX = r.frame.pixelsY = 10;
    r.frame.xMax = r.frame.yMax = 100.0;
    r.tolerance = 0.05;
    r.deviation.resize(100);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            r.deviation[static_cast<size_t>(j) * 10 + i] = j == 9 ? 0.0f : i < 5 ? -1.0f : 1.0f;
    r.gouge = {1.0, true, 25.0, 45.0, -1.0, 4500.0};
    r.excess = {1.0, true, 75.0, 45.0, 0.0, 4500.0};
    return r;
}

TEST(StockColouring, ColourOfThePixelUnderAPoint) {
    StockColouring colouring;
    EXPECT_FALSE(colouring.Active());
    EXPECT_TRUE(colouring.OverlayLines("mm").empty());
    colouring.Set(HalfAndHalf());
    ASSERT_TRUE(colouring.Active());
    const unsigned generation = colouring.Generation();
    EXPECT_GT(colouring.At(20, 40).r, 150);
    EXPECT_GT(colouring.At(80, 40).b, 150);
    EXPECT_GT(colouring.At(50.5, 95).g, 150);
    // Beyond the grid: the nearest pixel on its edge.
    EXPECT_GT(colouring.At(-5, 40).r, 150);
    EXPECT_GT(colouring.At(500, 40).b, 150);
    const std::vector<std::string> lines = colouring.OverlayLines("mm");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Gouge: max 1.000 mm at X25.000 Y45.000 Z-1.000; 4500.0 mm^2 beyond the "
                        "tolerance");
    EXPECT_EQ(lines[1].rfind("Excess: max 1.000 mm at X75.000", 0), 0u);
    colouring.Clear();
    EXPECT_FALSE(colouring.Active());
    EXPECT_NE(colouring.Generation(), generation);
}

TEST(StockColouring, CellsAreDrawnInTheDeviationsColoursAndBack) {
    TestLinks t;
    CSimBlock3d block(t.links());
    block.SetResolution(0);
    const GLBox box(GLPoint(0, 0, -10), GLPoint(100, 100, 0));
    block.SetBottom(-10 * 0.9999);
    block.Setup(box);
    for (int i = 0; i < 200 && block.building; ++i)
        block.BuildCells(false);
    ASSERT_FALSE(block.building);

    EglTestContext gl(64, 64);
    ASSERT_TRUE(gl.ok()) << gl.error();
    auto render = [&] {
        gl.makeCurrent();
        glClearColor(1, 1, 1, 0);
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 100, 0, 100, 100, -100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_LIGHT0);
        const float dir[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, dir);
        glPushMatrix();
        block.Draw();
        glPopMatrix();
        EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
        return gl.readPixels();
    };
    auto rgb = [](const std::vector<unsigned char>& px, int x, int y) {
        const unsigned char* p = &px[static_cast<size_t>(y * 64 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<unsigned char> plain = render();

    StockColouring colouring;
    colouring.Set(HalfAndHalf());
    block.colouring = &colouring;
    std::vector<unsigned char> px = render();
    // The colours are the corners' own: no mesh is built for them.
    EXPECT_EQ(block.meshesBuiltLastDraw, 0);
    const std::vector<int> left = rgb(px, 16, 28), right = rgb(px, 48, 28), top = rgb(px, 32, 61);
    EXPECT_GT(left[0], left[1] + 60) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_GT(left[0], left[2] + 60);
    EXPECT_GT(right[2], right[0] + 60) << right[0] << " " << right[1] << " " << right[2];
    EXPECT_GT(right[2], right[1] + 60);
    EXPECT_GT(top[1], top[0] + 60) << top[0] << " " << top[1] << " " << top[2];
    // The next frame draws the same.
    EXPECT_EQ(render(), px);

    // Off again: the material's own colours, as before.
    colouring.Clear();
    px = render();
    EXPECT_EQ(px, plain);
}

} // namespace
