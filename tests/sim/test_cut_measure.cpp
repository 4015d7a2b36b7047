// The crash check's measurements. For the OpenGL pass the part of the grid a
// tick can reach is kept before the tick and stamped afterwards. Its figures
// must equal those of the CPU stamp over the whole grid, position by position.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/CutMeasure.h"
#include "sim/TipSurface.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A 40 x 20 grid of 0.25 pixels from (0, 0), flat at the top but for a
// pocket 2 deep at the right, R = 100.
struct TestGrid {
    std::vector<float> depth;
    StampGrid grid;
    TestGrid() : depth(160 * 80, 0.5f) {
        for (int j = 0; j < 80; ++j)
            for (int i = 120; i < 160; ++i)
                depth[static_cast<size_t>(j) * 160 + i] = static_cast<float>((-2.0 + 100) / 200);
        grid.depth = depth.data();
        grid.pixelsX = 160;
        grid.pixelsY = 80;
        grid.xMax = 40.0;
        grid.yMax = 20.0;
        grid.halfRange = 100.0;
    }
};

// A flat end mill of radius 3 with 5 of flutes.
CutterEnvelope EndMill() {
    return CutterEnvelope::FromPoints({{0.0, 0.0}, {3.0, 0.0}, {3.0, 5.0}});
}

} // namespace

TEST(CutMeasureTest, FiguresEqualTheStampOverTheWholeGrid) {
    const std::vector<GLPoint> points = {GLPoint(5, 10, 1),   GLPoint(5, 10, -1),
                                         GLPoint(6, 10, -1),  GLPoint(20, 10, -1),
                                         GLPoint(35, 10, -3), GLPoint(39.9, 0.1, -1)};
    TestGrid whole;
    CpuStamp reference(1);
    reference.SetCutter(EndMill());
    std::vector<StampEffect> effects;
    reference.Stamp(whole.grid, points.data(), points.size(), &effects);

    TestGrid before;
    CutMeasure meter;
    meter.Before(before.grid, points, 3.0);
    std::vector<PositionCut> cuts;
    meter.After(EndMill(), points, std::vector<char>(points.size(), 1), cuts);
    ASSERT_EQ(cuts.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        const PositionCut expected = CutOf(effects[k]);
        EXPECT_NEAR(cuts[k].removedVolume, expected.removedVolume, 1e-9);
        EXPECT_NEAR(cuts[k].deepestLowering, expected.deepestLowering, 1e-6);
        EXPECT_NEAR(cuts[k].highestMaterial, expected.highestMaterial, 1e-6);
    }
    // And they say what happened: above the top nothing, the first plunge a
    // disc 1 deep, the step beside it a sliver, in the pocket 1 more.
    EXPECT_EQ(cuts[0].deepestLowering, 0.0);
    EXPECT_NEAR(cuts[1].removedVolume, kPi * 9.0, kPi * 9.0 * 0.05);
    EXPECT_NEAR(cuts[1].deepestLowering, 1.0, 1e-6);
    EXPECT_NEAR(cuts[1].highestMaterial, 0.0, 1e-6);
    EXPECT_LT(cuts[2].removedVolume, cuts[1].removedVolume / 2);
    EXPECT_NEAR(cuts[4].deepestLowering, 1.0, 1e-6);
    EXPECT_NEAR(cuts[4].highestMaterial, -2.0, 1e-5); // float depths
    // The grid the tick was measured on is a copy: the caller's is untouched.
    EXPECT_EQ(before.depth, TestGrid().depth);
}

TEST(CutMeasureTest, OnlyTheWantedSpanIsMeasuredAndTheRestCountsBeforeIt) {
    const std::vector<GLPoint> points = {GLPoint(5, 10, -1), GLPoint(5, 10, -1),
                                         GLPoint(10, 10, -1)};
    TestGrid g;
    CutMeasure meter;
    meter.Before(g.grid, points, 3.0);
    std::vector<PositionCut> cuts;
    meter.After(EndMill(), points, {0, 1, 0}, cuts);
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0].deepestLowering, 0.0) << "not wanted: not measured";
    EXPECT_EQ(cuts[1].deepestLowering, 0.0) << "the first point cut it already";
    EXPECT_NEAR(cuts[1].highestMaterial, -1.0, 1e-6);
    EXPECT_EQ(cuts[2].deepestLowering, 0.0) << "after the last wanted point";
}

TEST(CutMeasureTest, AGridNotReadYetIsFlatAtTheTopAndBadInputCutsNothing) {
    TestGrid g;
    StampGrid unread = g.grid;
    unread.depth = nullptr;
    CutMeasure meter;
    const std::vector<GLPoint> points = {GLPoint(20, 10, -1)};
    meter.Before(unread, points, 3.0);
    std::vector<PositionCut> cuts;
    meter.After(EndMill(), points, {1}, cuts);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_NEAR(cuts[0].deepestLowering, 1.0, 1e-6);

    const double nan = std::nan("");
    const std::vector<GLPoint> bad = {GLPoint(nan, 10, -1), GLPoint(1e300, -1e300, -1),
                                      GLPoint(500, 500, -1)};
    meter.Before(g.grid, bad, 3.0);
    meter.After(EndMill(), bad, {1, 1, 1}, cuts);
    ASSERT_EQ(cuts.size(), 3u);
    for (const PositionCut& c : cuts)
        EXPECT_EQ(c.deepestLowering, 0.0);
    meter.Before(g.grid, points, nan);
    meter.After(EndMill(), points, {1}, cuts);
    EXPECT_EQ(g.depth, TestGrid().depth);
}

TEST(TipSurfaceTest, TheStockUnderTheTipIsTheGridLessWhatEarlierPointsTook) {
    TestGrid g;
    // Down at (5, 10) in two steps; then in the pocket; then beside the
    // first plunge, where its cutter took the stock down to -1; then off
    // the grid; and one not asked for.
    const std::vector<GLPoint> points = {
        GLPoint(5, 10, -0.5), GLPoint(5, 10, -1), GLPoint(35, 10, -3), GLPoint(6, 10, -1.5),
        GLPoint(60, 10, -1),  GLPoint(5, 10, -5), GLPoint(40, 20, -3), GLPoint(40.3, 20, -3)};
    TipSurface tips;
    tips.Before(g.grid, points, {1, 1, 1, 1, 1, 0, 1, 1});
    std::vector<PositionCut> cuts(points.size());
    tips.After(EndMill(), points, cuts);
    EXPECT_NEAR(cuts[0].surfaceUnderTip, 0.0, 1e-5);
    EXPECT_NEAR(cuts[1].surfaceUnderTip, -0.5, 1e-5);
    EXPECT_NEAR(cuts[2].surfaceUnderTip, -2.0, 1e-5);
    EXPECT_NEAR(cuts[3].surfaceUnderTip, -1.0, 1e-5);
    EXPECT_LT(cuts[4].surfaceUnderTip, -1e20) << "no stock off the grid";
    EXPECT_LT(cuts[5].surfaceUnderTip, -1e20) << "not measured";
    EXPECT_NEAR(cuts[6].surfaceUnderTip, -2.0, 1e-5) << "the far corner is the stock's";
    EXPECT_LT(cuts[7].surfaceUnderTip, -1e20) << "more than a pixel beyond it is not";

    StampGrid unread = g.grid;
    unread.depth = nullptr;
    tips.Before(unread, {GLPoint(35, 10, -3)}, {1});
    std::vector<PositionCut> one(1);
    tips.After(EndMill(), {GLPoint(35, 10, -3)}, one);
    EXPECT_NEAR(one[0].surfaceUnderTip, 0.0, 1e-9) << "a grid not read yet is flat at the top";
}
