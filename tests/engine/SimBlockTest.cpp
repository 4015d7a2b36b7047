// The stock block: set-up and the time-sliced cells, the tick with its tool
// selection and cell refresh, and drawing the cells in another context.
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "engine/SimBlock3d.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestTools.h"
#include "tools/ToolClass.h"

namespace {

GLBox box(double x1, double y1, double zMin = -10.0) {
    return GLBox(GLPoint(0, 0, zMin), GLPoint(x1, y1, 0));
}

struct Block {
    TestLinks t;
    CSimBlock3d block;
    explicit Block(int resolution = 1) : block(t.links()) { block.SetResolution(resolution); }
    void setupAndBuild(const GLBox& b) {
        block.SetBottom(b.min.z() * 0.9999);
        block.Setup(b);
        for (int i = 0; i < 200 && block.building; ++i)
            block.BuildCells(false);
    }
};

struct CribGuard {
    std::vector<CToolClass> saved = g_toolCrib;
    bool metric = g_bMetric;
    ~CribGuard() {
        g_toolCrib = saved;
        g_bMetric = metric;
    }
};

} // namespace

TEST(StockBlock, SetupMedOn100By50) {
    Block b;
    b.block.Setup(box(100, 50));
    ASSERT_TRUE(b.block.HasHeightMap());
    EXPECT_DOUBLE_EQ(b.block.cellLenX, 3.125);
    EXPECT_DOUBLE_EQ(b.block.cellLenY, 1.5625);
    EXPECT_EQ(b.block.pointsPerSide, 16);
    EXPECT_EQ(b.block.templateCell.points.size(), 256u);
    EXPECT_DOUBLE_EQ(b.block.CellSize(), 100.0 / 1024);
    EXPECT_EQ(b.t.dialog.log.front(), "Kerfo Width/Height X:100.0000, Y:50.0000");
    EXPECT_TRUE(b.block.building);
}

TEST(StockBlock, SheetFarFromTheOriginInTrueProportions) {
    // A 1220 x 2440 sheet 5000 units from the origin, on both grids: square
    // pixels of a 1000-unit stock, cells over the same area as the grid.
    for (DepthGridChoice choice : {DepthGridChoice::OpenGL, DepthGridChoice::Cpu}) {
        SCOPED_TRACE(choice == DepthGridChoice::Cpu ? "cpu" : "gl");
        Block b;
        b.block.gridChoice = choice;
        b.setupAndBuild(GLBox(GLPoint(5000, 5000, -10), GLPoint(6220, 7440, 0)));
        ASSERT_TRUE(b.block.HasHeightMap());
        const ZMap& grid = *b.block.zmap;
        EXPECT_EQ(grid.pixelsX, 1249);
        EXPECT_EQ(grid.pixelsY, 2498);
        EXPECT_DOUBLE_EQ(grid.width, 1220.0);
        EXPECT_DOUBLE_EQ(grid.height, 2440.0);
        EXPECT_NEAR(grid.StepX(), grid.StepY(), 1e-9);
        EXPECT_NEAR(grid.StepX(), 1000.0 / 1024, 1e-3);
        EXPECT_FALSE(grid.PixelEnlarged());
        EXPECT_DOUBLE_EQ(grid.boxMin.x(), 5000.0);
        EXPECT_DOUBLE_EQ(grid.boxMax.y(), 7440.0);
        ASSERT_EQ(b.block.cells.size(), static_cast<size_t>(kCellCount));
        EXPECT_DOUBLE_EQ(b.block.cellLenX * kCellsPerSide, 1220.0);
        EXPECT_DOUBLE_EQ(b.block.cellLenY * kCellsPerSide, 2440.0);
        const BlockCell& last = *b.block.cells.back();
        EXPECT_NEAR(last.points.back().x(), 1220.0, 1e-9);
        EXPECT_NEAR(last.points.back().y(), 2440.0, 1e-9);
    }
}

TEST(StockBlock, StockBeyondTheMemoryBoundGetsALargerPixel) {
    Block b;
    b.block.gridChoice = DepthGridChoice::Cpu;
    // 9000 units square at Med would be 9216 x 9216 pixels.
    b.block.Setup(GLBox(GLPoint(0, 0, -1), GLPoint(9000, 9000, 0)));
    ASSERT_TRUE(b.block.HasHeightMap());
    const ZMap& grid = *b.block.zmap;
    EXPECT_TRUE(grid.PixelEnlarged());
    EXPECT_LE(static_cast<std::int64_t>(grid.pixelsX) * grid.pixelsY, kGridPixelBound);
    EXPECT_EQ(grid.pixelsX, grid.pixelsY);
    EXPECT_EQ(grid.depthCopy.size(), static_cast<size_t>(grid.pixelsX) * grid.pixelsY);
    EXPECT_GT(grid.cellSize, 1000.0 / 1024);
}

TEST(StockBlock, BuildCellsIsTimeSliced) {
    Block b;
    b.block.Setup(box(100, 100));
    size_t before = b.block.cells.size();
    EXPECT_LE(before, 11u);
    int calls = 1;
    while (b.block.building) {
        b.block.BuildCells(false);
        ASSERT_LE(b.block.cells.size() - before, 11u);
        before = b.block.cells.size();
        ASSERT_LT(++calls, 2000);
    }
    EXPECT_GE(calls, 94);
    ASSERT_EQ(b.block.cells.size(), 1024u);
    // Row by row, with the edge bits of their place.
    EXPECT_EQ(b.block.cells[0]->edges, kEdgeMinX | kEdgeMinY);
    EXPECT_EQ(b.block.cells[1023]->edges, kEdgeMaxX | kEdgeMaxY);
    EXPECT_EQ(b.block.cells[33]->origin, GLPoint(3.125, 3.125, 0, 0));
    b.block.BuildCells(false);
    EXPECT_EQ(b.block.cells.size(), 1024u);
    EXPECT_FALSE(b.block.building);
    EXPECT_GT(b.t.dialog.repaints + b.t.display.repaints, 90);
}

TEST(StockBlock, FailedGridLeavesNoHeightMap) {
    // OpenGL asked for: whichever step of its set-up fails, there is no grid
    // (rather than one that never cuts) and the points stay.
    for (FailStep step : kEverySetupStep) {
        if (step == FailStep::Software)
            continue; // asked for, a software renderer is used
        SCOPED_TRACE(static_cast<int>(step));
        Block b;
        b.block.gridChoice = DepthGridChoice::OpenGL;
        b.block.makeContext = [step] { return std::make_unique<FailingContext>(step); };
        b.block.Setup(box(100, 100));
        EXPECT_FALSE(b.block.HasHeightMap());
        EXPECT_TRUE(b.block.cells.empty());
        std::vector<GLPoint> points = {GLPoint(1, 1, -1)};
        b.block.Tick(points);
        EXPECT_EQ(points.size(), 1u);
    }
}

TEST(StockBlock, WithoutOpenGLTheCpuKeepsTheGrid) {
    // Left to choose, a stock block whose OpenGL cannot be set up at some
    // step computes the grid on the CPU, with no message box, no beep and no
    // failure line, and says why.
    const std::pair<FailStep, std::string> cases[] = {
        {FailStep::Config, "no OpenGL configuration"},
        {FailStep::Api, "no desktop OpenGL"},
        {FailStep::Create, "no OpenGL context"},
        {FailStep::Current, "the OpenGL context cannot be made current"},
        {FailStep::Software, "software renderer llvmpipe (a test's)"},
        {FailStep::Extensions, "no framebuffer objects"},
        {FailStep::Framebuffer, "framebuffer incomplete: 8cd6"},
    };
    ASSERT_EQ(std::size(cases), std::size(kEverySetupStep));
    for (const auto& [step, why] : cases) {
        SCOPED_TRACE(why);
        Block b;
        b.block.gridChoice = DepthGridChoice::Automatic;
        b.block.makeContext = [step = step] { return std::make_unique<FailingContext>(step); };
        b.block.Setup(box(100, 100));
        ASSERT_TRUE(b.block.HasHeightMap());
        EXPECT_EQ(b.block.GridBackend(), DepthGridBackend::Cpu);
        EXPECT_TRUE(b.t.platform.boxes.empty());
        EXPECT_EQ(b.t.platform.warningBeeps + b.t.platform.defaultBeeps, 0);
        for (const std::string& line : b.t.dialog.status)
            EXPECT_EQ(line.find("Failure"), std::string::npos) << line;
        EXPECT_EQ(b.block.zmap->depthCopy.size(), 1024u * 1024u);
        const auto& log = b.t.dialog.log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Kerfo depth grid: CPU"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "Kerfo depth grid on the CPU (" + why + ")"),
                  log.end());
        // And it cuts.
        b.block.zmap->BeginPass();
        C3dObject cutter = endMill(6);
        cutter.position = GLPoint(50, 50, -2);
        b.block.zmap->DrawCutter(cutter);
        b.block.zmap->EndPass();
        EXPECT_LT(*std::min_element(b.block.zmap->depthCopy.begin(), b.block.zmap->depthCopy.end()),
                  0.5f);
    }
}

TEST(StockBlock, EveryGridStampsWithTheBlocksOwnPool) {
    Block b;
    b.block.gridChoice = DepthGridChoice::Cpu;
    for (int job = 0; job < 2; ++job) {
        b.block.Setup(box(100, 100));
        ASSERT_TRUE(b.block.HasHeightMap());
        EXPECT_EQ(&b.block.zmap->Stamper().Pool(), &b.block.Pool());
    }
}

TEST(StockBlock, PointsStayWhileBuildingOrWithoutTool) {
    CribGuard guard;
    g_toolCrib = {MakeEndMill(1, 6)};
    Block b;
    b.block.Setup(box(100, 100));
    std::vector<GLPoint> points = {GLPoint(10, 10, -2)};
    const size_t cells = b.block.cells.size();
    b.block.Tick(points);
    EXPECT_EQ(points.size(), 1u);
    EXPECT_GT(b.block.cells.size(), cells);
    while (b.block.building)
        b.block.BuildCells(false);

    // An unknown tool: toolInUse stays -1, the search repeats every tick but
    // asks for no frame (nothing changed to show; an idle window would paint
    // at every tick).
    b.t.display.SetRequestedTool(7);
    b.block.Tick(points);
    EXPECT_EQ(b.block.toolInUse, -1);
    EXPECT_EQ(points.size(), 1u);
    b.block.Tick(points);
    EXPECT_EQ(b.t.display.erasingRepaints, 0);
    // Once the crib holds it, it is taken and shown.
    g_toolCrib.push_back(MakeEndMill(7, 3));
    b.block.Tick(points);
    EXPECT_EQ(b.block.toolInUse, 7);
    EXPECT_EQ(b.t.display.erasingRepaints, 1);
    g_toolCrib.pop_back();
    points = {GLPoint(10, 10, -2)};
    // A negative request becomes tool 0.
    b.t.display.SetRequestedTool(-5);
    b.block.Tick(points);
    EXPECT_EQ(b.t.display.GetRequestedTool(), 0);
    EXPECT_EQ(points.size(), 1u);
}

TEST(StockBlock, TickCutsAndRefreshesTheCellsAround) {
    CribGuard guard;
    g_bMetric = true;
    g_toolCrib = {MakeEndMill(3, 3), MakeEndMill(1, 6)};
    Block b;
    b.setupAndBuild(box(100, 100));
    b.t.display.SetRequestedTool(1);
    std::vector<GLPoint> points = {GLPoint(10, 10, -2)};
    b.block.Tick(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(b.block.toolInUse, 1);
    EXPECT_EQ(b.t.dialog.cribIndex, std::vector<int>{1});
    EXPECT_EQ(b.t.display.setToolCalls, 1);
    EXPECT_DOUBLE_EQ(b.block.tool.diameter, 6.0);
    EXPECT_FALSE(b.block.cutter.vertices.empty());
    EXPECT_EQ(b.block.cutter.position, GLPoint(10, 10, -2));
    // Cells 2 to 4 both ways are refreshed; all but (4, 4), whose nearest
    // corner (12.5, 12.5) lies 3.54 from the cut, changed and are dirty.
    EXPECT_EQ(b.block.lastTick.cellsRefreshed, 9);
    for (int k = 0; k < 1024; ++k) {
        const BlockCell& c = *b.block.cells[static_cast<size_t>(k)];
        const int column = k % 32, row = k / 32;
        const bool near = column >= 2 && column <= 4 && row >= 2 && row <= 4;
        EXPECT_EQ(c.dirty, near && !(column == 4 && row == 4)) << column << "," << row;
    }
    // One refresh per position, as RefreshAround does it, marks all nine.
    for (auto& cell : b.block.cells)
        cell->dirty = false;
    b.block.RefreshAround(GLPoint(10, 10, -2));
    int dirty = 0;
    for (int k = 0; k < 1024; ++k) {
        const BlockCell& c = *b.block.cells[static_cast<size_t>(k)];
        const int column = k % 32, row = k / 32;
        EXPECT_EQ(c.dirty, column >= 2 && column <= 4 && row >= 2 && row <= 4);
        dirty += c.dirty;
    }
    EXPECT_EQ(dirty, 9);
    // Cell (3, 3) spans 9.375 .. 12.5: its points near (10, 10) are cut.
    const BlockCell& c = *b.block.cells[3 * 32 + 3];
    int cut = 0, flat = 0;
    for (const GLPoint& p : c.points) {
        const double r = std::hypot(p.x() - 10, p.y() - 10);
        if (r < 2.8) {
            EXPECT_NEAR(p.z(), -2.0, 1e-4);
            ++cut;
        } else if (r > 3.2) {
            EXPECT_EQ(p.z(), 0.0);
            ++flat;
        }
    }
    EXPECT_GT(cut, 50);
    EXPECT_GT(flat, 3);
    // A position at or above the top refreshes nothing.
    for (auto& cell : b.block.cells)
        cell->dirty = false;
    points = {GLPoint(50, 50, 0.0), GLPoint(60, 60, 1.0)};
    b.block.Tick(points);
    for (auto& cell : b.block.cells)
        ASSERT_FALSE(cell->dirty);
    for (float d : b.block.zmap->depthCopy)
        ASSERT_GE(d, 0.49f);
}

TEST(StockBlock, MergedRefreshEqualsOneRefreshPerPosition) {
    CribGuard guard;
    g_bMetric = true;
    g_toolCrib = {MakeEndMill(1, 6)};
    Block merged(0), plain(0);
    plain.block.mergeRefresh = false;
    for (Block* b : {&merged, &plain}) {
        b->setupAndBuild(box(100, 80));
        b->t.display.SetRequestedTool(1);
        for (int tick = 0; tick < 3; ++tick) {
            std::vector<GLPoint> points;
            for (int i = 0; i < 51; ++i)
                points.emplace_back(5 + tick * 5 + i * 0.1, 5 + i * 0.2, -1.5);
            // Positions off the stock refresh only the cells that exist.
            points.emplace_back(-2, 40, -1);
            points.emplace_back(150, 150, -1);
            points.emplace_back(-1e9, 1e9, -1);
            b->block.Tick(points);
            ASSERT_TRUE(points.empty());
        }
    }
    for (size_t k = 0; k < 1024; ++k) {
        ASSERT_EQ(merged.block.cells[k]->points, plain.block.cells[k]->points) << k;
        // Dirty only where heights changed: never more than one refresh per
        // position marks.
        ASSERT_TRUE(!merged.block.cells[k]->dirty || plain.block.cells[k]->dirty) << k;
    }
}

// The cells are compiled and drawn in whatever context is current: here a
// second off-screen context that stands in for the display's.
TEST(StockBlock, DrawsInTheDisplaysContext) {
    CribGuard guard;
    g_bMetric = true;
    g_toolCrib = {MakeEndMill(1, 20)};
    Block b(0);
    b.setupAndBuild(box(100, 100, -1.0));
    b.t.display.SetRequestedTool(1);
    std::vector<GLPoint> points = {GLPoint(50, 50, -1.5)};
    b.block.Tick(points);
    ASSERT_TRUE(points.empty());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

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
        // The stock leaves the frame's state as it found it.
        const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE,
                               GL_COLOR_MATERIAL};
        std::vector<GLboolean> before;
        for (GLenum cap : caps)
            before.push_back(glIsEnabled(cap));
        GLint depthFunc = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glPushMatrix();
        b.block.Draw();
        glPopMatrix();
        for (std::size_t i = 0; i < std::size(caps); ++i)
            EXPECT_EQ(glIsEnabled(caps[i]), before[i]) << "capability 0x" << std::hex << caps[i];
        GLint depthFuncAfter = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFuncAfter);
        EXPECT_EQ(depthFuncAfter, depthFunc);
        return gl.readPixels();
    };
    auto white = [](const std::vector<unsigned char>& px, int x, int y) {
        const unsigned char* p = &px[static_cast<size_t>(y * 64 + x) * 4];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    std::vector<unsigned char> px = render();
    EXPECT_EQ(b.block.meshesBuiltLastDraw, 1024);
    EXPECT_FALSE(white(px, 5, 5));
    EXPECT_FALSE(white(px, 60, 20));
    // Cut through around (50, 50): a hole.
    EXPECT_TRUE(white(px, 32, 32));
    EXPECT_NE(b.block.cells[0]->meshLevel, kNoMeshLevel);
    EXPECT_FALSE(b.block.cells[0]->shaded.empty());
    // A second frame draws the same meshes and looks the same.
    EXPECT_EQ(render(), px);
    EXPECT_EQ(b.block.meshesBuiltLastDraw, 0);

    // A rotary job shows no stock.
    b.t.display.extents = GLBox(GLPoint(0, 0, 0, 0), GLPoint(1, 1, 0, 90));
    px = render();
    EXPECT_TRUE(white(px, 5, 5));
    b.t.display.extents = GLBox();

    // While the cells are being built nothing of the stock shows.
    b.block.Setup(box(100, 100, -1.0));
    for (int i = 0; i < 40; ++i)
        b.block.BuildCells(false);
    ASSERT_TRUE(b.block.building);
    px = render();
    EXPECT_TRUE(white(px, 5, 5));
    EXPECT_EQ(b.block.cellsDrawnLastDraw, 0);
}

// The real round cutter of each kind, picked from the crib, cuts its shape.
TEST(StockBlock, CribToolsCutTheirShapes) {
    CribGuard guard;
    g_bMetric = true;
    struct Case {
        int kind;
        double (*above)(double r); // height above the tip at radius r
    } cases[] = {
        {kToolEndMill, [](double) { return 0.0; }},
        {kToolBallMill, [](double r) { return 3 - std::sqrt(9 - r * r); }},
        {kToolVBit, [](double r) { return r; }},
    };
    for (const auto& c : cases) {
        CToolClass tool = MakeEndMill(1, 6);
        tool.toolType = c.kind;
        tool.bottomFlat = c.kind == kToolEndMill ? 6 : 0;
        tool.bottomRad = c.kind == kToolBallMill ? 3 : 0;
        tool.taper = c.kind == kToolVBit ? 45 : 0;
        normalizeGeometry(tool.toolType, tool.diameter, tool.taper, tool.bottomRad, tool.bottomFlat,
                          tool.fluteLength);
        g_toolCrib = {tool};
        Block b(2);
        b.setupAndBuild(box(100, 100));
        b.t.display.SetRequestedTool(1);
        std::vector<GLPoint> points = {GLPoint(50, 50, -4)};
        b.block.Tick(points);
        ASSERT_TRUE(points.empty());
        const ZMap& z = *b.block.zmap;
        for (double r : {0.0, 0.8, 1.5, 2.2, 2.7, 3.5}) {
            const int px = static_cast<int>((50 + r) / z.cellSize);
            const int py = static_cast<int>(50 / z.cellSize);
            const double x = (px + 0.5) * z.cellSize - 50, y = (py + 0.5) * z.cellSize - 50;
            const double rr = std::hypot(x, y);
            const double expect = rr > 3.0 ? 0.0 : std::min(0.0, -4 + c.above(rr));
            EXPECT_NEAR(z.HeightOf(z.depthCopy[static_cast<size_t>(py) * z.pixelsX + px]), expect,
                        0.06)
                << "kind " << c.kind << " r " << rr;
        }
    }
}
