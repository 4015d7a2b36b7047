// The depth grid's CPU pass without any OpenGL: the cutter's lower envelope
// from the tool's dimensions, the stamp's heights, its figures per position,
// that neither depends on the number of threads, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "engine/CpuStamp.h"
#include "engine/CutterEnvelope.h"
#include "engine/DepthGridBackend.h"
#include "tests/support/TestTools.h"

namespace {

CToolClass tool(int type, double D, double taper, double flat, double radius, double length) {
    return MakeCutter(1, type, D, taper, flat, radius, length);
}

// A 100 x 100 grid of 0.25-unit pixels at Z = 0 (depth 0.5, R = 100).
struct TestGrid {
    std::vector<float> depth = std::vector<float>(400 * 400, 0.5f);
    StampGrid Grid() {
        StampGrid g;
        g.depth = depth.data();
        g.pixelsX = g.pixelsY = 400;
        g.xMax = g.yMax = 100.0;
        g.halfRange = 100.0;
        return g;
    }
    double HeightAt(double x, double y) const {
        return 200.0 * depth[static_cast<size_t>(y / 0.25) * 400 + static_cast<size_t>(x / 0.25)] -
               100.0;
    }
    double Removed() const {
        double v = 0.0;
        for (float d : depth)
            v += (0.5 - static_cast<double>(d)) * 200.0 * 0.0625;
        return v;
    }
};

// A zigzag with a change of depth, crossing itself.
std::vector<GLPoint> zigzag() {
    std::vector<GLPoint> path;
    for (int k = 0; k < 400; ++k)
        path.emplace_back(20.0 + 0.15 * k, 30.0 + 10.0 * std::sin(k * 0.05), -1.0 - 0.005 * k);
    for (int k = 0; k < 300; ++k)
        path.emplace_back(70.0 - 0.13 * k, 25.0 + 0.1 * k, -2.5);
    return path;
}

} // namespace

TEST(CutterEnvelope, FollowsTheToolsShape) {
    g_bMetric = true;
    const CutterEnvelope end = CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20));
    EXPECT_DOUBLE_EQ(end.Reach(), 3.0);
    EXPECT_EQ(end.HeightAt(0.0), 0.0);
    EXPECT_EQ(end.HeightAt(3.0), 0.0);
    EXPECT_TRUE(std::isinf(end.HeightAt(3.01)));
    EXPECT_EQ(end.PolygonSides(), kRoundCutterSides);

    // The ball: a sphere, a hair wider at the tip (0.05 mm) and cut into
    // straight slopes.
    const CutterEnvelope ball =
        CutterEnvelope::FromTool(tool(kToolBallMill, 3.175, 0, 0, 1.5875, 12));
    for (double r : {0.2, 0.6, 1.0, 1.3}) {
        const double sphere = 1.5875 - std::sqrt(1.5875 * 1.5875 - (r - 0.025) * (r - 0.025));
        EXPECT_NEAR(ball.HeightAt(r), sphere, 0.01) << r;
    }
    EXPECT_DOUBLE_EQ(ball.Reach(), 1.5875);

    // A 90-degree V-bit rises one for one beyond its 0.05 mm tip; the solid
    // leaves its topmost ring unjoined.
    const CutterEnvelope vbit = CutterEnvelope::FromTool(tool(kToolVBit, 6, 45, 0, 0, 3));
    EXPECT_NEAR(vbit.HeightAt(1.025), 1.0, 1e-9);
    EXPECT_NEAR(vbit.RadiusAtHeight(2.0), 2.025, 1e-9);
    // Rounding decides whether a 21st ring lies just below the flute length.
    EXPECT_GE(vbit.Reach(), 0.025 + 3.0 * 19 / 20 - 1e-9);
    EXPECT_LE(vbit.Reach(), 0.025 + 3.0 + 1e-9);

    // A corner radius: flat to the flat's edge, then a quarter circle.
    const CutterEnvelope bull = CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 4, 1, 20));
    EXPECT_EQ(bull.HeightAt(2.0), 0.0);
    EXPECT_NEAR(bull.HeightAt(2.5), 1.0 - std::sqrt(1.0 - 0.25), 0.01);
    // The corner's last ring stops short of a quarter turn.
    EXPECT_NEAR(bull.Reach(), 3.0, 0.005);
}

TEST(CutterEnvelope, BadDimensionsGiveNoCutterOrTheSolidsOwn) {
    g_bMetric = true;
    EXPECT_TRUE(CutterEnvelope::FromPoints({}).Empty());
    EXPECT_TRUE(CutterEnvelope::FromPoints({{0.0, 0.0}}).Empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(CutterEnvelope::FromTool(tool(kToolEndMill, nan, 0, nan, 0, 20)).Empty());
    // The solid of a negative diameter is the outline turned inside out:
    // the same disc.
    EXPECT_DOUBLE_EQ(CutterEnvelope::FromTool(tool(kToolEndMill, -6, 0, -6, 0, 20)).Reach(), 3.0);
    // With no diameter and no flat the tip keeps its 0.05 mm, as the solid does.
    EXPECT_NEAR(CutterEnvelope::FromTool(tool(kToolEndMill, 0, 0, 0, 0, 20)).Reach(), 0.025, 1e-9);
}

TEST(CpuStamp, EndMillCutsItsFlatDiscAndNothingElse) {
    g_bMetric = true;
    CpuStamp stamp(1);
    stamp.SetCutter(CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20)));
    TestGrid g;
    const GLPoint at(50.0, 50.0, -2.0);
    stamp.Stamp(g.Grid(), &at, 1);
    EXPECT_NEAR(g.HeightAt(50.0, 50.0), -2.0, 1e-5);
    EXPECT_NEAR(g.HeightAt(52.8, 50.1), -2.0, 1e-5);
    EXPECT_NEAR(g.HeightAt(53.3, 50.1), 0.0, 1e-9);
    EXPECT_NEAR(g.Removed(), M_PI * 9.0 * 2.0, M_PI * 9.0 * 2.0 * 0.02);
}

TEST(CpuStamp, FiguresPerPositionInPathOrderWhateverTheThreads) {
    g_bMetric = true;
    const std::vector<GLPoint> path = zigzag();
    for (const CToolClass& t :
         {tool(kToolBallMill, 3.175, 0, 0, 1.5875, 12), tool(kToolVBit, 6, 45, 0, 0, 3),
          tool(kToolEndMill, 6, 0, 6, 0, 20)}) {
        TestGrid one, three, plain;
        std::vector<StampEffect> e1, e3;
        CpuStamp s1(1), s3(3), sPlain(2);
        for (CpuStamp* s : {&s1, &s3, &sPlain})
            s->SetCutter(CutterEnvelope::FromTool(t));
        s1.Stamp(one.Grid(), path.data(), path.size(), &e1);
        s3.Stamp(three.Grid(), path.data(), path.size(), &e3);
        sPlain.Stamp(plain.Grid(), path.data(), path.size());
        EXPECT_EQ(one.depth, three.depth);
        EXPECT_EQ(one.depth, plain.depth);
        ASSERT_EQ(e1.size(), path.size());
        ASSERT_EQ(e3.size(), path.size());
        double sum = 0.0;
        for (size_t k = 0; k < path.size(); ++k) {
            EXPECT_EQ(e1[k].removedVolume, e3[k].removedVolume) << k;
            EXPECT_EQ(e1[k].deepestCut, e3[k].deepestCut) << k;
            EXPECT_EQ(e1[k].highestSurface, e3[k].highestSurface) << k;
            sum += e1[k].removedVolume;
        }
        EXPECT_NEAR(sum, one.Removed(), one.Removed() * 1e-6);
        // The first position cuts into the untouched top, at most its depth
        // (no pixel centre need lie under the tip itself).
        EXPECT_NEAR(e1[0].highestSurface, 0.0, 1e-9);
        EXPECT_LE(e1[0].deepestCut, 1.0 + 1e-4);
        EXPECT_GT(e1[0].deepestCut, 0.8);
    }
}

TEST(CpuStamp, ARepeatedPositionRemovesNothingAndSeesItsOwnFloor) {
    g_bMetric = true;
    CpuStamp stamp;
    stamp.SetCutter(CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20)));
    TestGrid g;
    const std::vector<GLPoint> twice = {GLPoint(50, 50, -2), GLPoint(50, 50, -2)};
    std::vector<StampEffect> e;
    stamp.Stamp(g.Grid(), twice.data(), twice.size(), &e);
    EXPECT_GT(e[0].removedVolume, 50.0);
    EXPECT_EQ(e[1].removedVolume, 0.0);
    EXPECT_EQ(e[1].deepestCut, 0.0);
    EXPECT_NEAR(e[1].highestSurface, -2.0, 1e-4);
}

TEST(CpuStamp, BadPositionsAndCuttersWriteNothing) {
    g_bMetric = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<GLPoint> bad = {GLPoint(nan, 50, -1),
                                      GLPoint(50, nan, -1),
                                      GLPoint(50, 50, nan),
                                      GLPoint(inf, 50, -1),
                                      GLPoint(50, -inf, -1),
                                      GLPoint(1e300, 1e300, -1),
                                      GLPoint(-1e300, 50, -1),
                                      GLPoint(50, 50, -1e300),
                                      GLPoint(500, 500, -1),
                                      GLPoint(-4, 50, -1) /* beyond the reach of the left edge */,
                                      GLPoint(50, 50, 5) /* above the top */,
                                      GLPoint(50, 50, -150) /* below -R */};
    CpuStamp stamp(2);
    stamp.SetCutter(CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20)));
    TestGrid g;
    std::vector<StampEffect> e;
    stamp.Stamp(g.Grid(), bad.data(), bad.size(), &e);
    stamp.Stamp(g.Grid(), bad.data(), bad.size());
    EXPECT_EQ(g.Removed(), 0.0);
    for (const StampEffect& x : e)
        EXPECT_EQ(x.removedVolume, 0.0);

    // A cutter with no width cuts nothing, nor does a grid of no size.
    stamp.SetCutter(CutterEnvelope());
    const GLPoint at(50, 50, -1);
    stamp.Stamp(g.Grid(), &at, 1, &e);
    EXPECT_EQ(g.Removed(), 0.0);
    StampGrid empty = g.Grid();
    empty.pixelsX = 0;
    stamp.SetCutter(CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20)));
    stamp.Stamp(empty, &at, 1);
    EXPECT_EQ(g.Removed(), 0.0);
}

TEST(CpuStamp, AtTheBorderOnlyThePixelsOnTheGridChange) {
    g_bMetric = true;
    CpuStamp stamp(3);
    stamp.SetCutter(CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20)));
    TestGrid g;
    const std::vector<GLPoint> corners = {GLPoint(0, 0, -1), GLPoint(100, 100, -1),
                                          GLPoint(0, 100, -1), GLPoint(100, 0, -1)};
    stamp.Stamp(g.Grid(), corners.data(), corners.size());
    // Four quarter discs.
    EXPECT_NEAR(g.Removed(), M_PI * 9.0, M_PI * 9.0 * 0.03);
}

TEST(CpuStamp, EveryKernelTheProcessorRunsCutsAsThePlainOne) {
    g_bMetric = true;
    // The zigzag, and positions over the edges at odd fractions of a pixel:
    // the vector loops' full runs and their ragged ends.
    std::vector<GLPoint> path = zigzag();
    for (const GLPoint& p :
         {GLPoint(0.3, 50.1, -1.0), GLPoint(99.9, 12.34, -2.0), GLPoint(-2.1, -1.7, -0.5),
          GLPoint(47.77, 99.13, -3.3), GLPoint(51.01, 50.99, -0.01)})
        path.push_back(p);
    struct Cutter {
        const char* name;
        CutterEnvelope envelope;
    };
    const Cutter cutters[] = {
        {"end mill", CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 6, 0, 20))},
        {"corner radius", CutterEnvelope::FromTool(tool(kToolEndMill, 6, 0, 4, 1, 20))},
        {"ball", CutterEnvelope::FromTool(tool(kToolBallMill, 3.175, 0, 0, 1.5875, 12))},
        {"V-bit", CutterEnvelope::FromTool(tool(kToolVBit, 6, 45, 0, 0, 3))},
        // Round footprints: a convex one of few lines, and one looked up in
        // the height table.
        {"round, lines", CutterEnvelope::FromPoints({{0.0, 0.0}, {1.0, 0.0}, {3.0, 2.0}})},
        {"round, table",
         CutterEnvelope::FromPoints({{0.0, 0.0}, {1.0, 1.0}, {2.0, 1.5}, {3.0, 1.7}, {3.5, 4.0}})},
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<SpanKernel> others;
    for (SpanKernel k : {SpanKernel::Avx2, SpanKernel::Avx512}) {
        if (CanRunSpanKernel(k))
            others.push_back(k);
        else
            std::cout << "this processor cannot run the " << SpanKernelName(k) << " kernel\n";
    }
    EXPECT_EQ(CpuStamp().Kernel(), BestSpanKernel());
    for (const Cutter& c : cutters) {
        ASSERT_FALSE(c.envelope.Empty()) << c.name;
        // The grid starts flat at the top: 0 is a true ceiling throughout.
        for (double ceiling : {inf, 0.0}) {
            SCOPED_TRACE(std::string(c.name) + (ceiling == inf ? ", no ceiling" : ", ceiling"));
            CpuStamp plain(2);
            ASSERT_TRUE(plain.SetKernel(SpanKernel::Plain));
            plain.SetCutter(c.envelope);
            TestGrid reference;
            StampGrid rg = reference.Grid();
            rg.ceiling = ceiling;
            plain.Stamp(rg, path.data(), path.size());
            ASSERT_GT(reference.Removed(), 1.0) << "the path cut nothing";
            for (SpanKernel k : others) {
                SCOPED_TRACE(SpanKernelName(k));
                CpuStamp wide(2);
                ASSERT_TRUE(wide.SetKernel(k));
                wide.SetCutter(c.envelope);
                TestGrid g;
                StampGrid sg = g.Grid();
                sg.ceiling = ceiling;
                wide.Stamp(sg, path.data(), path.size());
                size_t differ = 0;
                for (size_t i = 0; i < g.depth.size(); ++i)
                    differ += g.depth[i] != reference.depth[i];
                EXPECT_EQ(differ, 0u);
            }
        }
    }
    // The ceiling only saves work: the same grid with it as without.
    CpuStamp a(1), b(1);
    a.SetKernel(SpanKernel::Plain);
    b.SetKernel(SpanKernel::Plain);
    a.SetCutter(cutters[2].envelope);
    b.SetCutter(cutters[2].envelope);
    TestGrid without, with;
    StampGrid wg = with.Grid();
    wg.ceiling = 0.0;
    a.Stamp(without.Grid(), path.data(), path.size());
    b.Stamp(wg, path.data(), path.size());
    EXPECT_EQ(without.depth, with.depth);
}

TEST(DepthGridChoice, NamesTheEnvironmentAndTheRenderers) {
    DepthGridChoice c = DepthGridChoice::Automatic;
    EXPECT_TRUE(ParseDepthGridChoice("GL", c));
    EXPECT_EQ(c, DepthGridChoice::OpenGL);
    EXPECT_TRUE(ParseDepthGridChoice("cpu", c));
    EXPECT_EQ(c, DepthGridChoice::Cpu);
    EXPECT_FALSE(ParseDepthGridChoice("gpu", c));

    ::setenv("KERFO_DEPTH_GRID", "cpu", 1);
    EXPECT_EQ(ResolveDepthGridChoice(DepthGridChoice::Automatic), DepthGridChoice::Cpu);
    // An explicit choice (kerfo-sim's --grid-backend) stands.
    EXPECT_EQ(ResolveDepthGridChoice(DepthGridChoice::OpenGL), DepthGridChoice::OpenGL);
    ::setenv("KERFO_DEPTH_GRID", "fast", 1);
    std::string bad;
    EXPECT_EQ(ResolveDepthGridChoice(DepthGridChoice::Automatic, &bad), DepthGridChoice::Automatic);
    EXPECT_EQ(bad, "fast");
    ::unsetenv("KERFO_DEPTH_GRID");

    EXPECT_TRUE(IsSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(IsSoftwareRenderer("Mesa X11 SWRAST"));
    EXPECT_TRUE(IsSoftwareRenderer("softpipe"));
    EXPECT_FALSE(IsSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
}

TEST(CpuStamp, RunBoundsAndPlungesGiveTheSameGrid) {
    // A climbing helix after a plunge, a zigzag and a ball's pass, stamped
    // with the bounds of the runs of pixels and without: bit-identical.
    std::vector<GLPoint> path;
    for (int k = 0; k < 200; ++k)
        path.emplace_back(50.0, 50.0, -0.02 * k); // a plunge, one step below the other
    for (int k = 0; k < 600; ++k)
        path.emplace_back(50.0 + 8.0 * std::cos(k * 0.03), 50.0 + 8.0 * std::sin(k * 0.03),
                          -4.0 + 0.004 * k);
    for (const GLPoint& p : zigzag())
        path.push_back(p);
    for (const CToolClass& t :
         {tool(kToolEndMill, 12, 0, 12, 0, 20), tool(kToolBallMill, 6, 0, 0, 3, 20)}) {
        SCOPED_TRACE(t.toolType);
        TestGrid plain, bounded;
        std::vector<float> bounds(static_cast<size_t>(StampBlockColumns(400)) * 400, 0.5f);
        CpuStamp stamp(2);
        stamp.SetCutter(CutterEnvelope::FromTool(t));
        for (size_t first = 0; first < path.size(); first += 51) {
            const size_t n = std::min<size_t>(51, path.size() - first);
            stamp.Stamp(plain.Grid(), path.data() + first, n);
            StampGrid g = bounded.Grid();
            g.blockMax = bounds.data();
            g.blockOwner = g.depth;
            g.blockColumns = StampBlockColumns(400);
            stamp.Stamp(g, path.data() + first, n);
        }
        EXPECT_TRUE(plain.depth == bounded.depth);
        EXPECT_GT(plain.Removed(), 100.0);
        // Every bound still bounds its run.
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 400; ++i)
                ASSERT_LE(bounded.depth[static_cast<size_t>(j) * 400 + i],
                          bounds[static_cast<size_t>(j) * StampBlockColumns(400) +
                                 i / kStampBlockPixels]);
        // Bounds that belong to another grid are not used.
        TestGrid other;
        StampGrid g = other.Grid();
        std::vector<float> low(bounds.size(), 0.0f);
        g.blockMax = low.data();
        g.blockOwner = bounded.depth.data();
        g.blockColumns = StampBlockColumns(400);
        stamp.Stamp(g, path.data(), path.size());
        TestGrid again;
        stamp.Stamp(again.Grid(), path.data(), path.size());
        EXPECT_TRUE(other.depth == again.depth);
    }
}
