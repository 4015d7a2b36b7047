// The stock drawn at the level of detail its size on the screen asks for,
// in an off-screen context: no crack between cells at any zoom or angle, the
// same pixels as the full-detail cells when zoomed in, cells out of view
// left out, and the level following the zoom.
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/SimBlock3d.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestTools.h"
#include "tools/ToolClass.h"

namespace {

constexpr int kSize = 160;

struct View {
    double zoom;   // pixels per unit
    double tilt;   // about x, degrees
    double turn;   // about z, degrees
    double cx, cy; // model point at the middle of the image
};

// A 100 x 100 stock, 10 deep, at Med, cut by a ball mill along a few passes
// at several depths and by a thin slot: cells of every kind side by side.
struct CutStock {
    std::vector<CToolClass> saved = g_toolCrib;
    bool metric = g_bMetric;
    TestLinks t;
    CSimBlock3d block;
    CutStock() : block(t.links()) {
        g_bMetric = true;
        g_toolCrib = {MakeCutter(1, kToolBallMill, 6.0, 0.0, 0.0, 3.0, 12.0)};
        block.SetResolution(1);
        const GLBox b(GLPoint(0, 0, -10), GLPoint(100, 100, 0));
        block.SetBottom(b.min.z() * 0.9999);
        block.Setup(b);
        for (int i = 0; i < 200 && block.building; ++i)
            block.BuildCells(false);
        t.display.SetRequestedTool(1);
        std::vector<GLPoint> points;
        for (int pass = 0; pass < 6; ++pass)
            for (double x = 8; x <= 92; x += 0.1)
                points.emplace_back(x, 12 + pass * 14.5 + 3 * std::sin(x / 7), -0.4 - pass * 0.9);
        block.Tick(points);
        // A short deeper plunge line.
        for (double x = 30; x <= 60; x += 0.1)
            points.emplace_back(x, 50, -2);
        block.Tick(points);
    }
    ~CutStock() {
        g_toolCrib = saved;
        g_bMetric = metric;
    }
};

void SetView(const View& v) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kSize / 2.0, kSize / 2.0, -kSize / 2.0, kSize / 2.0, 5000, -5000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(-v.tilt, 1, 0, 0);
    glRotated(v.turn, 0, 0, 1);
    glScaled(v.zoom, v.zoom, v.zoom);
    glTranslated(-v.cx, -v.cy, 0);
}

// One flat colour: no lamp, no ambient light, only the material's grey
// emission; white behind.
void FlatColourFrame() {
    glClearColor(1, 1, 1, 0);
    glClearDepth(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int l = 0; l < 8; ++l)
        glDisable(GL_LIGHT0 + l);
    const float none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
}

bool White(const std::vector<unsigned char>& px, int x, int y) {
    const unsigned char* p = &px[static_cast<size_t>(y * kSize + x) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

// The full-detail cells as they were drawn before levels existed: every
// sample, a bottom triangle under every top one.
void DrawFullDetail(const CSimBlock3d& block) {
    glPushMatrix();
    glTranslated(block.stockObject.bounds.min.x(), block.stockObject.bounds.min.y(), 0);
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(0.2f, 0.2f, 0.2f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    std::vector<CellTriangle> solid;
    glBegin(GL_TRIANGLES);
    for (const auto& cell : block.cells) {
        BuildCellSolid(*cell, block.templateCell, block.pointsPerSide, block.stockObject.bottomZ,
                       solid);
        for (const CellTriangle& t : solid)
            for (const GLPoint& c : t.corner)
                glVertex3d(c.x(), c.y(), c.z());
    }
    glEnd();
    glPopAttrib();
    glPopMatrix();
}

// The stock drawn at its levels against the full-detail cells, in one flat
// colour at several zooms and angles: no background pixel may show where the
// full-detail stock covers a pixel and all around it.
void ExpectNoCrack(bool mixed) {
    CutStock s;
    EglTestContext gl(kSize, kSize);
    ASSERT_TRUE(gl.ok()) << gl.error();
    if (mixed)
        s.block.adjustLevel = [](std::size_t cell, int level) {
            return (cell % kCellsPerSide + cell / kCellsPerSide) % 2 ? level + 4 : level;
        };
    const View views[] = {
        {1.4, 0, 0, 50, 50},    {1.4, 55, 30, 50, 50},  {1.4, 70, 200, 50, 50},
        {4.0, 60, 20, 40, 45},  {9.0, 50, -35, 60, 50}, {25.0, 40, 10, 33, 50},
        {0.5, 65, 120, 50, 50}, {2.5, 80, 75, 50, 50},
    };
    for (const View& v : views) {
        gl.makeCurrent();
        SetView(v);
        FlatColourFrame();
        DrawFullDetail(s.block);
        const std::vector<unsigned char> full = gl.readPixels();
        FlatColourFrame();
        glPushMatrix();
        s.block.Draw();
        glPopMatrix();
        const std::vector<unsigned char> lod = gl.readPixels();
        ASSERT_GT(s.block.cellsDrawnLastDraw, 0);
        // A background pixel where the full-detail stock covers it and all
        // around it: a crack.
        int cracks = 0, fullCount = 0, lodCount = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                fullCount += !White(full, x, y);
                lodCount += !White(lod, x, y);
            }
        // The stock covers a fair part of the picture.
        EXPECT_GT(fullCount, kSize * kSize / 20);
        EXPECT_NEAR(lodCount, fullCount, fullCount / 50 + 10);
        for (int y = 1; y + 1 < kSize; ++y)
            for (int x = 1; x + 1 < kSize; ++x) {
                if (!White(lod, x, y))
                    continue;
                bool inside = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inside = inside && !White(full, x + dx, y + dy);
                cracks += inside;
            }
        EXPECT_EQ(cracks, 0) << "zoom " << v.zoom << " tilt " << v.tilt << " turn " << v.turn
                             << " level " << s.block.lastLevel;
        // Zoomed out, fewer triangles than the full-detail cells have.
        if (s.block.lastLevel > 0) {
            EXPECT_LT(s.block.trianglesLastDraw, 1024L * 2 * 15 * 15);
        }
    }
}

} // namespace

// Every cell at the view's level, and neighbours at levels far apart (a
// checkerboard of the view's level and four coarser).
TEST(StockLevelOfDetail, NoCrackAtAnyZoomOrAngle) {
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "neighbours at different levels" : "one level");
        ExpectNoCrack(mixed);
    }
}

TEST(StockLevelOfDetail, ZoomedInShowsTheFullDetailPixels) {
    CutStock s;
    EglTestContext gl(kSize, kSize);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // A sample (100 / 480 units) spans two pixels and more: level 0.
    for (const View& v :
         {View{12.0, 0, 0, 50, 50}, View{12.0, 50, 30, 30, 40}, View{30.0, 35, -60, 60, 50}}) {
        gl.makeCurrent();
        SetView(v);
        FlatColourFrame();
        DrawFullDetail(s.block);
        const std::vector<unsigned char> full = gl.readPixels();
        FlatColourFrame();
        glPushMatrix();
        s.block.Draw();
        glPopMatrix();
        const std::vector<unsigned char> lod = gl.readPixels();
        EXPECT_LE(s.block.lastLevel, 0);
        int differ = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                differ += White(full, x, y) != White(lod, x, y);
        EXPECT_EQ(differ, 0) << "zoom " << v.zoom;
        // Only the cells in view are drawn.
        EXPECT_LT(s.block.cellsDrawnLastDraw, 1024);
    }
}

TEST(StockLevelOfDetail, LevelFollowsTheZoomAndOnlyChangedCellsAreRebuilt) {
    CutStock s;
    EglTestContext gl(kSize, kSize);
    ASSERT_TRUE(gl.ok()) << gl.error();
    gl.makeCurrent();
    int previous = 100;
    for (double zoom : {0.3, 1.0, 3.0, 12.0}) {
        SetView({zoom, 40, 20, 50, 50});
        FlatColourFrame();
        glPushMatrix();
        s.block.Draw();
        glPopMatrix();
        // A sample is 100 / 480 units: zoom * 0.208 pixels at most.
        EXPECT_LT(s.block.lastLevel, previous) << zoom;
        previous = s.block.lastLevel;
    }
    EXPECT_LE(previous, 0);
    // The same view again builds nothing; a cut rebuilds only its cells, in
    // the tick.
    glPushMatrix();
    s.block.Draw();
    glPopMatrix();
    EXPECT_EQ(s.block.meshesBuiltLastDraw, 0);
    std::vector<GLPoint> points = {GLPoint(50, 50, -3)};
    s.block.Tick(points);
    EXPECT_GT(s.block.lastTick.cellsRefreshed, 0);
    EXPECT_LE(s.block.lastTick.cellsRefreshed, 9);
    gl.makeCurrent();
    glPushMatrix();
    s.block.Draw();
    glPopMatrix();
    EXPECT_EQ(s.block.meshesBuiltLastDraw, 0);
}
