// The depth grid in its own off-screen context: sizes, messages and failures,
// and the exact heights the cutter leaves.
#include <GL/glew.h>

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ZMap.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

C3dObject stockOf(double x0, double y0, double x1, double y1, double zMin = -10.0,
                  double zMax = 0.0) {
    // Only the bounds are set. The top is at Z = 0 and the bottom defaults to -10.
    C3dObject s;
    s.bounds = GLBox(GLPoint(x0, y0, zMin), GLPoint(x1, y1, zMax));
    return s;
}

// t and stock are declared before zmap, so both exist when zmap's initialiser takes t.links() and
// when the body calls Init with &stock.
struct Grid {
    TestLinks t;
    C3dObject stock;
    ZMap zmap;
    explicit Grid(C3dObject s, int cells = 1024, std::unique_ptr<GridContext> ctx = nullptr)
        : stock(std::move(s)), zmap(t.links(), std::move(ctx)) {
        zmap.Init(&stock, GLPoint(0, 0, -1, 0), cells);
    }
    // All positions are drawn in one pass by moving the same cutter, which is left at the last
    // position. The read-back afterwards brings depthCopy up to date for heightAt and
    // forEachPixel.
    void cut(C3dObject& cutter, const std::vector<GLPoint>& at) {
        zmap.BeginPass();
        for (const GLPoint& p : at) {
            cutter.position = p;
            zmap.DrawCutter(cutter);
        }
        zmap.EndPass();
        zmap.ReadBack();
    }
    // Height at the pixel whose centre is nearest to (x, y).
    double heightAt(double x, double y) const {
        // Truncation picks the pixel that contains (x, y). There is no bounds check, so the point
        // must lie on the stock.
        const int px = static_cast<int>((x - zmap.boxMin.x()) / zmap.cellSize);
        const int py = static_cast<int>((y - zmap.boxMin.y()) / zmap.cellSize);
        // depthCopy is row-major: row py starts at py * pixelsX.
        return zmap.HeightOf(zmap.depthCopy[static_cast<size_t>(py) * zmap.pixelsX + px]);
    }
    // Centre of pixel (px, py) and its height.
    template <class F> void forEachPixel(F f) const {
        for (int py = 0; py < zmap.pixelsY; ++py)
            for (int px = 0; px < zmap.pixelsX; ++px)
                f(zmap.boxMin.x() + (px + 0.5) * zmap.cellSize,
                  zmap.boxMin.y() + (py + 0.5) * zmap.cellSize,
                  zmap.HeightOf(zmap.depthCopy[static_cast<size_t>(py) * zmap.pixelsX + px]));
    }
};

} // namespace

TEST(DepthGrid, SizesLogsAndVersion) {
    Grid g(stockOf(0, 0, 100, 50));
    // 100 x 50 at 1024 cells keeps the pixel square: 1024 across gives 100/1024 units each, so 50
    // units need 512 rows.
    EXPECT_EQ(g.zmap.pixelsX, 1024);
    EXPECT_EQ(g.zmap.pixelsY, 512);
    EXPECT_DOUBLE_EQ(g.zmap.cellSize, 100.0 / 1024);
    ASSERT_GE(g.t.dialog.log.size(), 2u);
    EXPECT_EQ(g.t.dialog.log[0], "Kerfo Width/Height X:100.0000 Y:50.0000");
    EXPECT_EQ(g.t.dialog.log[1], "Kerfo Context X:1024 Y:512");
    ASSERT_EQ(g.t.dialog.status.size(), 1u);
    // The single status line is the renderer's, and Mesa is expected to provide it.
    EXPECT_NE(g.t.dialog.status[0].find("Mesa"), std::string::npos) << g.t.dialog.status[0];
    EXPECT_EQ(g.t.platform.warningBeeps + g.t.platform.defaultBeeps, 0);
    // Primed flat at Z = 0, read exactly, and no context left current.
    g.zmap.ReadBack();
    ASSERT_EQ(g.zmap.depthCopy.size(), 1024u * 512u);
    for (float d : g.zmap.depthCopy)
        ASSERT_EQ(d, 0.5f);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    Grid square(stockOf(-20, -20, 20, 20), 2048);
    EXPECT_EQ(square.zmap.pixelsX, 2048);
    EXPECT_EQ(square.zmap.pixelsY, 2048);
    // Heights map linearly from depth as 2R * d - R. With R = 100, a depth of 0.5 is the top at 0
    // and a depth of 0.25 is -50.
    EXPECT_DOUBLE_EQ(square.zmap.HeightOf(0.25), -50.0);
}

TEST(DepthGrid, DeepStockSwitchesToTheWiderRange) {
    Grid shallow(stockOf(0, 0, 10, 10, -99.0));
    // A bottom at -99 keeps R at 100, while -150 doubles it to 200, and then a depth of 0.25 reads
    // as 400 * 0.25 - 200 = -100.
    EXPECT_EQ(shallow.zmap.depthNear, 100.0);
    Grid deep(stockOf(0, 0, 10, 10, -150.0));
    EXPECT_EQ(deep.zmap.depthNear, 200.0);
    EXPECT_EQ(deep.zmap.depthFar, 200.0);
    EXPECT_DOUBLE_EQ(deep.zmap.HeightOf(0.25), -100.0);
    // A cut at -120 is held (it would be clipped with R = 100).
    C3dObject cutter = endMill(6);
    deep.cut(cutter, {GLPoint(5, 5, -120)});
    EXPECT_NEAR(deep.heightAt(5, 5), -120.0, 1e-3);
}

TEST(DepthGrid, FailuresAreReportedAndLeaveNoGrid) {
    // OpenGL asked for: every failed step of the set-up tells the operator
    // and leaves no grid (never one that cannot cut), no context and nothing
    // current.
    struct Case {
        FailStep step;
        std::vector<std::string> status; // after the version line, if any
        std::vector<std::string> boxes;
        std::string log;
        int warningBeeps;
        int defaultBeeps;
    } cases[] = {
        {FailStep::Config,
         {"Failure in GL subsystem. Error #1"},
         {"ChoosePixelFormat Failed"},
         "GL Subsystem Error #1",
         2,
         0},
        {FailStep::Api,
         {"Failure in GL subsystem. Error #1"},
         {"SetPixelFormat failed for subtraction"},
         "GL Subsystem Error #1",
         1,
         0},
        {FailStep::Create,
         {"Failure in GL subsystem. Context Failure."},
         {},
         "Failure in GL subsystem. Context Failure.",
         1,
         0},
        {FailStep::Current,
         {"Failure in GL subsystem. Error #4"},
         {},
         "Failure in GL subsystem. Error #4",
         1,
         0},
        {FailStep::Extensions,
         {"Failure in GL subsystem. Error #2"},
         {},
         "Failure in GL subsystem. Error #2",
         1,
         0},
        {FailStep::Framebuffer, {"VBO subsystem Failure: Code: 8cd6 "}, {}, "VBO Failure", 0, 1},
    };
    // Each case gets fresh links and a fresh ZMap, so the beeps, boxes and statuses counted belong
    // to that failing step alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TestLinks t;
        C3dObject stock = stockOf(0, 0, 100, 100);
        ZMap z(t.links(), std::make_unique<FailingContext>(c.step));
        EXPECT_FALSE(z.Init(&stock, GLPoint(0, 0, -1, 0), 1024));
        EXPECT_EQ(z.pixelsX, 0);
        EXPECT_EQ(z.pixelsY, 0);
        EXPECT_EQ(z.Backend(), DepthGridBackend::OpenGL);
        std::vector<std::string> status = t.dialog.status;
        // These two steps fail after the context is current and has reported its version, so that
        // line is removed before the statuses are compared.
        if (c.step == FailStep::Extensions || c.step == FailStep::Framebuffer) {
            ASSERT_FALSE(status.empty());
            status.erase(status.begin()); // the version line comes first
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(t.platform.boxes, c.boxes);
        EXPECT_EQ(t.dialog.log.back(), c.log);
        EXPECT_EQ(t.platform.warningBeeps, c.warningBeeps);
        EXPECT_EQ(t.platform.defaultBeeps, c.defaultBeeps);
        EXPECT_FALSE(z.glContext);
        // Nothing is read or drawn, and nothing crashes.
        z.ReadBack();
        z.BeginPass();
        C3dObject cutter = endMill(6);
        z.DrawCutter(cutter);
        z.EndPass();
        BlockCell cell;
        cell.points.assign(64, GLPoint(0, 0, -7));
        z.FillCell(0, 0, cell, 0);
        // With no grid, FillCell leaves the cell's points exactly as they were.
        EXPECT_EQ(cell.points[0].z(), -7.0);
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
        // Priming a grid that was never set up reports its own error rather than crashing.
        z.Prime(nullptr, nullptr, true);
        EXPECT_EQ(t.dialog.status.back(), "Failure in GL subsystem. Error #3");
    }
}

TEST(DepthGrid, PassThatCannotMakeItsContextCurrentSaysSo) {
    struct Flaky : GridContext {
        bool fail = false;
        // MakeCurrent can be made to fail after Init has succeeded, which gives a pass on a grid
        // that is otherwise working.
        bool MakeCurrent() override { return !fail && GridContext::MakeCurrent(); }
    };
    TestLinks t;
    C3dObject stock = stockOf(0, 0, 100, 100);
    auto ctx = std::make_unique<Flaky>();
    // The raw pointer is taken before the move; z then owns the context, so flaky is only valid
    // while z lives.
    Flaky* flaky = ctx.get();
    ZMap z(t.links(), std::move(ctx));
    z.Init(&stock, GLPoint(0, 0, -1, 0), 1024);
    flaky->fail = true;
    z.BeginPass();
    EXPECT_EQ(t.dialog.status.back(), "Failure in GL subsystem. Error #5");
    C3dObject cutter = endMill(6);
    z.DrawCutter(cutter);
    z.EndPass();
    flaky->fail = false;
    // Once the context works again, the read-back shows that the failed pass drew nothing and
    // every pixel is still at the top.
    z.ReadBack();
    for (float d : z.depthCopy)
        ASSERT_EQ(d, 0.5f);
}

TEST(DepthGrid, FlatEndMillCutsItsDisc) {
    Grid g(stockOf(0, 0, 100, 100));
    C3dObject cutter = endMill(6);
    g.cut(cutter, {GLPoint(10, 10, -2)});
    const double px = g.zmap.cellSize;
    int inside = 0;
    g.forEachPixel([&](double x, double y, double z) {
        const double r = std::hypot(x - 10, y - 10);
        // Only pixels more than one pixel from the rim are strict: those inside must be at -2 and
        // those outside untouched, while the ring between may be either.
        if (r < 3 - px) {
            ASSERT_NEAR(z, -2.0, 1e-4) << x << "," << y;
            ++inside;
        } else if (r > 3 + px) {
            ASSERT_EQ(z, 0.0) << x << "," << y;
        } else {
            ASSERT_TRUE(z == 0.0 || std::fabs(z + 2.0) < 1e-4) << z;
        }
    });
    // With px = 100/1024, about 0.098, the inner disc of radius 2.902 holds about pi * 29.7^2, or
    // roughly 2770 pixels, and the count must be within 2% of that.
    EXPECT_NEAR(inside, 3.14159 * (3 - px) * (3 - px) / (px * px), 0.02 * inside);
}

TEST(DepthGrid, VBitAndBallCutTheirShapes) {
    struct Case {
        const char* name;
        C3dObject cutter;
        double (*surface)(double r); // height above the tip at radius r
        double reach;
    } cases[] = {
        {"vbit", vBit45(6), [](double r) { return r; }, 3.0},
        {"ball", ballMill(6), [](double r) { return 3 - std::sqrt(9 - r * r); }, 2.95},
    };
    for (auto& c : cases) {
        Grid g(stockOf(0, 0, 100, 100));
        g.cut(c.cutter, {GLPoint(50, 50, -4)});
        const double px = g.zmap.cellSize;
        int checked = 0;
        g.forEachPixel([&](double x, double y, double z) {
            const double r = std::hypot(x - 50, y - 50);
            // Only pixels well inside the reach are compared. For example, at r = 2 the V-bit
            // should leave -2 and the ball 3 - sqrt(5) - 4, about -3.24.
            if (r < c.reach - 2 * px) {
                // Facets of a 40-sided solid stand off the true surface by
                // at most r (1 - cos(pi / 40)), plus the pixel.
                const double expect = std::min(0.0, -4 + c.surface(r));
                ASSERT_NEAR(z, expect, 0.01 * 3 + 2 * px) << c.name << " r=" << r;
                ++checked;
            } else if (r > 3 + px) {
                ASSERT_EQ(z, 0.0) << c.name;
            }
        });
        EXPECT_GT(checked, 1000) << c.name;
        EXPECT_NEAR(g.heightAt(50, 50), -4.0, 2 * px) << c.name;
    }
}

TEST(DepthGrid, AtOrAboveTheTopNothingChanges) {
    Grid g(stockOf(0, 0, 100, 100));
    C3dObject cutter = endMill(6);
    // Positions at the top and above it leave every depth at its primed 0.5.
    g.cut(cutter, {GLPoint(10, 10, 0.0), GLPoint(30, 30, 5.0)});
    for (float d : g.zmap.depthCopy)
        ASSERT_EQ(d, 0.5f);
}

TEST(DepthGrid, TwoPassesEqualOneAndTheLowestWins) {
    const std::vector<GLPoint> path = {GLPoint(20, 20, -1), GLPoint(21, 20, -3),
                                       GLPoint(22, 21, -2)};
    Grid once(stockOf(0, 0, 100, 100)), twice(stockOf(0, 0, 100, 100));
    C3dObject a = endMill(6), b = endMill(6);
    once.cut(a, path);
    twice.cut(b, path);
    // The grid keeps the lowest height seen at each pixel, so a second pass over the same path
    // changes nothing. The pixel at (21, 20) lies under all three discs and ends at -3.
    twice.cut(b, path);
    EXPECT_EQ(once.zmap.depthCopy, twice.zmap.depthCopy);
    EXPECT_NEAR(once.heightAt(21, 20), -3.0, 1e-4);
}

// The vertex array without edge-on triangles and the partial read-back give
// exactly the grid that drawing every triangle and reading everything gives.
TEST(DepthGrid, FastPassEqualsThePlainOne) {
    std::vector<C3dObject> cutters = {endMill(6), vBit45(6), ballMill(6), endMill(3.175)};
    // The fourth cutter also carries a spin angle and a direction, and the fast pass must give the
    // same grid with them.
    cutters[3].spinAngle = 0.7;
    cutters[3].direction = GLPoint(0, 0, -2, 0);
    for (size_t k = 0; k < cutters.size(); ++k) {
        // Both grids start at x = -3, so the pixel offset is not zero, and the paths of the 6-unit
        // tools reach over the left edge.
        Grid fast(stockOf(-3, 0, 97, 60), 2048), plain(stockOf(-3, 0, 97, 60), 2048);
        // Turning off both tuning flags makes this grid the plain reference.
        plain.zmap.tuning.cutterArray = false;
        plain.zmap.tuning.partialReadBack = false;
        C3dObject a = cutters[k], b = cutters[k];
        for (int tick = 0; tick < 4; ++tick) {
            std::vector<GLPoint> path;
            for (int i = 0; i < 51; ++i)
                path.emplace_back(-2 + tick * 20 + i * 0.37, 1 + i * 0.9, -1.0 - 0.05 * i - tick);
            fast.cut(a, path);
            plain.cut(b, path);
            // The grids are compared after every tick, so a partial read-back must keep depthCopy
            // exact from one pass to the next.
            ASSERT_EQ(fast.zmap.depthCopy, plain.zmap.depthCopy)
                << "cutter " << k << " tick " << tick;
        }
    }
}
