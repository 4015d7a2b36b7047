// A G-code job read by the stand-in host core, played by the job model into
// the engine's stock block (off-screen OpenGL): the tool path ends up carved
// into the stock.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/SimBlockLink.h"
#include "SimFakes.h"
#include "TarskHostLink.h"
#include "tests/support/TestTools.h"
#include "tools/ToolClass.h"

namespace {

// The display's requested tool and extents are the fake view's, so the job
// model and the stock block see one display.
struct SharedDisplay : EngineDisplayLink {
    explicit SharedDisplay(FakeView& v) : view(v) {}
    int GetRequestedTool() const override { return view.requestedTool; }
    void SetRequestedTool(int tool) override { view.requestedTool = tool; }
    GLBox GetExtents() const override { return view.extents; }
    FakeView& view;
};

struct CribIndexDialog : EngineDialogLink {
    std::int32_t* cribIndex = nullptr;
    void SetCribIndex(int index) override { *cribIndex = index; }
};

// Height of the stock's sample point nearest to (x, y) (cells lie from the
// stock's minimum corner).
double StockHeight(const CSimBlock3d& block, double x, double y) {
    double best = 1e300, z = 1e300;
    const GLPoint& m = block.stockObject.bounds.min;
    for (const auto& cell : block.cells)
        for (const GLPoint& p : cell->points) {
            const double d = std::hypot(p.x() + m.x() - x, p.y() + m.y() - y);
            if (d < best) {
                best = d;
                z = p.z();
            }
        }
    return z;
}

TEST(SimStock, PlayedJobIsCarvedIntoTheStock) {
    const std::vector<CToolClass> savedCrib = g_toolCrib;
    g_toolCrib = {MakeEndMill(3, 3.0), MakeEndMill(1, 4.0)};

    TarskHostLink host;
    FakeView view;
    view.resolution = 0;
    SharedDisplay display(view);
    CribIndexDialog dialog;
    CSimBlock3d block(EngineLinks{&dialog, &display, nullptr});
    SimBlockStockLink stock(block);
    CSimJob job(host, view, stock);
    dialog.cribIndex = &job.m_cribIndex;

    ASSERT_EQ(tarskLoadJobText("G21 F500\nT1\nG0 X0 Y0 Z0\nG1 Z-2\nG1 X40\nG1 Y40\nG1 X0\n"
                               "G1 Y0\nG0 Z0\n",
                               "square.nc"),
              0);
    ASSERT_TRUE(job.LoadJob());
    ASSERT_TRUE(block.HasHeightMap());
    // The 40 mm square path widened by the 4 mm tool's radius all round.
    EXPECT_DOUBLE_EQ(stock.GetCellSize(), 44.0 / 1024.0);
    EXPECT_DOUBLE_EQ(block.stockObject.bounds.min.x(), -2.0);

    job.m_speed = 100;
    job.m_bPause = 0;
    int ticks = 0;
    while (!job.m_bPause && ticks < 20000) {
        job.OnTimer();
        ++ticks;
    }
    ASSERT_TRUE(job.m_bPause);
    job.OnTimer(); // cuts the steps of the last tick
    EXPECT_FALSE(block.building);
    EXPECT_EQ(block.toolInUse, 1);
    EXPECT_EQ(job.m_cribIndex, 1);
    EXPECT_EQ(job.m_toolPos, GLPoint(0, 0, 0));

    // Along the square's sides the 4 mm cutter went 2 deep; inside it did not.
    const double carved[][2] = {{20, 0}, {40, 20}, {20, 40}, {0, 20}, {40, 40}};
    for (const auto& p : carved)
        EXPECT_NEAR(StockHeight(block, p[0], p[1]), -2.0, 0.05) << p[0] << ", " << p[1];
    const double untouched[][2] = {{20, 20}, {10, 30}, {30, 10}, {20, 2.5}};
    for (const auto& p : untouched)
        EXPECT_NEAR(StockHeight(block, p[0], p[1]), 0.0, 1e-6) << p[0] << ", " << p[1];

    g_toolCrib = savedCrib;
    tarskUnloadJob();
}

} // namespace
