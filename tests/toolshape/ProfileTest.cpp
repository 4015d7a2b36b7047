// Reading the tool profile: the polyline callbacks, bulge arcs, and files that
// are missing, truncated, garbage or far too large.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "DxfText.h"
#include "ToolProfile.h"
#include "DXFReader.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(DxfReader, BulgeOneMakesAHalfCircleOf101Points) {
    C3dObject obj;
    CDXFReader reader(obj);
    reader.addPolyline(DL_PolylineData(4, 0, 0, 0));
    reader.addVertex(DL_VertexData(0, 0, 0, 1.0));
    reader.addVertex(DL_VertexData(2, 0, 0, 0.0));
    const Polydata& c = obj.Contour(0);
    // The start vertex, then 100 more arc samples; the end vertex is not added.
    ASSERT_EQ(c.size(), 1u + 101u);
    EXPECT_EQ(c[0], GLPoint(0, 0, 0, 0));
    EXPECT_NEAR(c[1].x(), 0.0, 1e-12);
    EXPECT_NEAR(c[1].y(), 0.0, 1e-12);
    for (size_t i = 1; i < c.size(); ++i)
        EXPECT_NEAR(std::hypot(c[i].x() - 1.0, c[i].y()), 1.0, 1e-12) << i;
    EXPECT_NEAR(c.back().x(), 2.0, 1e-9);
    EXPECT_NEAR(c.back().y(), 0.0, 1e-9);
    // Positive bulge: counter-clockwise from (0, 0) about (1, 0), through (1, -1).
    EXPECT_NEAR(c[51].x(), 1.0, 1e-9);
    EXPECT_NEAR(c[51].y(), -1.0, 1e-9);
}

TEST(DxfReader, NegativeBulgeTurnsTheOtherWay) {
    C3dObject obj;
    CDXFReader reader(obj);
    reader.addPolyline(DL_PolylineData(2, 0, 0, 0));
    reader.addVertex(DL_VertexData(0, 0, 0, -1.0));
    reader.addVertex(DL_VertexData(2, 0, 0, 0.0));
    const Polydata& c = obj.Contour(0);
    ASSERT_EQ(c.size(), 102u);
    EXPECT_NEAR(c[51].y(), 1.0, 1e-9);
    // A quarter-circle bulge (tan(pi/8)) sweeps pi/2: 50 samples.
    C3dObject q;
    CDXFReader r2(q);
    r2.addPolyline(DL_PolylineData(2, 0, 0, 0));
    r2.addVertex(DL_VertexData(1, 0, 0, std::tan(kPi / 8)));
    r2.addVertex(DL_VertexData(0, 1, 0, 0.0));
    EXPECT_EQ(q.Contour(0).size(), 1u + 50u);
}

TEST(DxfReader, EndEntityClosesThePendingArcAndMovesOn) {
    C3dObject obj;
    CDXFReader reader(obj);
    // Vertices before any polyline are not part of a profile.
    reader.addVertex(DL_VertexData(9, 9, 0, 0));
    reader.endEntity();
    EXPECT_TRUE(obj.contours.empty());
    EXPECT_EQ(reader.contourIndex, 0);

    reader.addPolyline(DL_PolylineData(2, 0, 0, 1));
    reader.addVertex(DL_VertexData(0, 0, 0, 0));
    reader.addVertex(DL_VertexData(2, 0, 0, 1.0)); // the closing segment bulges
    reader.endEntity();
    const Polydata& c = obj.Contour(0);
    // Both vertices, then the arc back to the first: 101 samples from (2, 0),
    // counter-clockwise through (1, 1).
    ASSERT_EQ(c.size(), 2u + 101u);
    EXPECT_EQ(c[1], GLPoint(2, 0, 0, 0));
    EXPECT_EQ(c[2], GLPoint(2, 0, 0, 0));
    EXPECT_NEAR(c[52].x(), 1.0, 1e-9);
    EXPECT_NEAR(c[52].y(), 1.0, 1e-9);
    EXPECT_NEAR(c.back().x(), 0.0, 1e-9);
    EXPECT_EQ(reader.contourIndex, 1);
    EXPECT_EQ(reader.pendingBulge, 0.0);

    // The next polyline fills the next contour.
    reader.addPolyline(DL_PolylineData(1, 0, 0, 0));
    reader.addVertex(DL_VertexData(5, 5, 0, 0));
    EXPECT_EQ(obj.Contour(1).size(), 1u);
    EXPECT_EQ(obj.Contour(0).size(), 103u);
}

TEST(LoadToolProfile, ReadsPolylinesThroughDxflib) {
    const std::string text =
        dxfFile(dxfPolyline({{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}}) +
                dxfPolyline({{0, 0, 1.0}, {1, 0, 1.0}}));
    C3dObject obj;
    obj.Contour(3).push_back(GLPoint(7, 7, 7)); // an earlier profile is replaced
    LoadToolProfile(obj, writeTemp("square.dxf", text));
    ASSERT_EQ(obj.contours.size(), 2u);
    ASSERT_EQ(obj.Contour(0).size(), 4u);
    EXPECT_EQ(obj.Contour(0)[2], GLPoint(0.5, 0.5, 0, 0));
    // Second polyline: a full circle of diameter 1 from the two bulges.
    EXPECT_EQ(obj.Contour(1).size(), 1u + 101u + 101u);
}

TEST(LoadToolProfile, ShippedFixtureIsOneClosedOutlineOfWidthOne) {
    C3dObject obj;
    LoadToolProfile(obj, KERFO_SOURCE_DIR "/tests/toolshape/data/fourflute.dxf");
    ASSERT_FALSE(obj.contours.empty());
    const Polydata& c = obj.Contour(0);
    ASSERT_GE(c.size(), 20u);
    double maxR = 0;
    for (const auto& p : c)
        maxR = std::max(maxR, std::hypot(p.x(), p.y()));
    EXPECT_NEAR(maxR, 0.5, 1e-6);
}

TEST(LoadToolProfile, BadFilesLeaveNoContours) {
    const std::string good =
        dxfFile(dxfPolyline({{-0.5, -0.5, 0}, {0.5, -0.5, 0.3}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}}));
    std::string binary(5000, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919u) % 251u);
    // A polyline claiming 100 million vertices: dxflib would allocate for all.
    std::string hugeCount = good;
    hugeCount.replace(hugeCount.find("90\n4\n"), 5, "90\n100000000\n");
    std::string hugeKnots = dxfFile("0\nSPLINE\n8\n0\n72\n2000000000\n73\n2000000000\n");
    // 30000 bulged vertices: far more arc points than any tool profile has.
    std::vector<DxfVertex> many;
    for (int i = 0; i < 30000; ++i)
        many.push_back({std::cos(i * 1e-4), std::sin(i * 1e-4), 0.5});
    std::string manyPoints = dxfFile(dxfPolyline(many));
    std::string oversized = good + std::string(maxToolProfileBytes, ' ');
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"binary", binary},
        {"hugecount", hugeCount},
        {"hugeknots", hugeKnots},
        {"manypoints", manyPoints},
        {"oversized", oversized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C3dObject obj;
        obj.Contour(0).push_back(GLPoint(1, 2, 3));
        LoadToolProfile(obj, writeTemp(std::string(c.name) + ".dxf", c.text));
        EXPECT_TRUE(obj.contours.empty() || obj.Contour(0).empty());
    }
    C3dObject missing;
    LoadToolProfile(missing, testing::TempDir() + "no-such-dir/tspin.dxf");
    EXPECT_TRUE(missing.contours.empty());
}

TEST(LoadToolProfile, TruncatedFilesNeverCrash) {
    const std::string good =
        dxfFile(dxfPolyline({{-0.5, -0.5, 0.4}, {0.5, -0.5, 0}, {0.5, 0.5, -0.2}, {-0.5, 0.5, 0}}));
    // Every cut of the file reads without failing; what it yields is at most
    // the full outline.
    for (size_t len = 0; len < good.size(); ++len) {
        C3dObject obj;
        LoadToolProfile(obj, writeTemp("cut.dxf", good.substr(0, len)));
        if (!obj.contours.empty()) {
            EXPECT_LE(obj.Contour(0).size(), 4u + 3 * 101u) << len;
        }
    }
}

TEST(ToolProfilePathTest, LivesInTheSupportFolder) {
    EXPECT_EQ(ToolProfilePath("/opt/tarsk"), "/opt/tarsk/Plugins/KerfoSupport/tspin.dxf");
}

} // namespace
