// The depth grid's size: today's pixel counts up to 1000 units, the same
// square pixel beyond, and the pixel growing only at the bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GridSize.h"

TEST(GridSize, SquarePixelsAtEveryStockSize) {
    struct Case {
        double width, height;
        int gridCells;
        int pixelsX, pixelsY;
        double cellSize;
    } cases[] = {
        {100.0, 50.0, 1024, 1024, 512, 100.0 / 1024},
        {50.0, 100.0, 2048, 1024, 2048, 100.0 / 2048},
        {300.0, 300.0, 2048, 2048, 2048, 300.0 / 2048},
        {1000.0, 10.0, 1024, 1024, 10, 1000.0 / 1024},
        // Larger stocks keep the pixel of a 1000-unit stock.
        {1220.0, 2440.0, 1024, 1249, 2498, 1000.0 / 1024},
        {2440.0, 1220.0, 2048, 4997, 2498, 1000.0 / 2048},
        {5000.0, 0.5, 1024, 5120, 1, 1000.0 / 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.gridCells);
        const GridSize s = ChooseGridSize(c.width, c.height, c.gridCells);
        EXPECT_EQ(s.pixelsX, c.pixelsX);
        EXPECT_EQ(s.pixelsY, c.pixelsY);
        EXPECT_DOUBLE_EQ(s.cellSize, c.cellSize);
        EXPECT_FALSE(s.enlarged);
    }
}

TEST(GridSize, PixelGrowsAtTheBounds) {
    // A 20 m square at Extreme would be 40960 pixels a side.
    const GridSize big = ChooseGridSize(20000.0, 20000.0, 2048);
    EXPECT_TRUE(big.enlarged);
    EXPECT_LE(static_cast<std::int64_t>(big.pixelsX) * big.pixelsY, kGridPixelBound);
    EXPECT_GT(static_cast<std::int64_t>(big.pixelsX) * big.pixelsY, kGridPixelBound * 99 / 100);
    EXPECT_EQ(big.pixelsX, big.pixelsY);
    EXPECT_GT(big.cellSize, 1000.0 / 2048);

    // Just inside the bound nothing grows.
    const double side = std::sqrt(static_cast<double>(kGridPixelBound)) * 1000.0 / 1024 - 1.0;
    const GridSize fits = ChooseGridSize(side, side, 1024);
    EXPECT_FALSE(fits.enlarged);
    EXPECT_DOUBLE_EQ(fits.cellSize, 1000.0 / 1024);

    // The largest framebuffer side of an OpenGL grid.
    const GridSize gl = ChooseGridSize(1220.0, 2440.0, 2048, kGridPixelBound, 4096);
    EXPECT_TRUE(gl.enlarged);
    EXPECT_LE(gl.pixelsY, 4096);
    EXPECT_NEAR(1220.0 / gl.pixelsX, 2440.0 / gl.pixelsY, 1e-3);
}

TEST(GridSize, NoExtentNoPixels) {
    for (double w : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(ChooseGridSize(w, 10.0, 1024).pixelsX, 0);
        EXPECT_EQ(ChooseGridSize(10.0, w, 1024).pixelsY, 0);
    }
    EXPECT_EQ(ChooseGridSize(10.0, 10.0, 0).pixelsX, 0);
}
