// The tip tessellator and the two tool-solid builders: the structure of the
// meshes they make.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolShape.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Sets the job's units for one test and restores them afterwards.
class JobUnits {
public:
    explicit JobUnits(bool metric) : saved_(g_bMetric) { g_bMetric = metric; }
    ~JobUnits() { g_bMetric = saved_; }

private:
    bool saved_;
};

double signedArea(const std::vector<GLPoint>& v, const std::vector<int>& idx, size_t t) {
    const GLPoint& a = v[static_cast<size_t>(idx[t])];
    const GLPoint& b = v[static_cast<size_t>(idx[t + 1])];
    const GLPoint& c = v[static_cast<size_t>(idx[t + 2])];
    return 0.5 * ((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()));
}

double radius(const GLPoint& p) {
    return std::hypot(p.x(), p.y());
}

Polydata square(bool counterClockwise) {
    Polydata p = {{-0.5, -0.5, 0}, {-0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, -0.5, 0}};
    if (counterClockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

// A square profile in a C3dObject's contour 0.
void setProfile(C3dObject& obj, const Polydata& p) {
    obj.ClearContours();
    obj.Contour(0) = p;
}

// ---- tessellator -------------------------------------------------------------

TEST(OutlineTessellatorTest, TriangulatesAndCoversTheOutline) {
    struct Case {
        const char* name;
        Polydata outline;
        double area;
        size_t created;
    } cases[] = {
        {"clockwise square", square(false), 1.0, 0},
        {"counter-clockwise square", square(true), 1.0, 0},
        {"L shape", {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}}, 3.0, 0},
        // A bow tie crosses itself once: the crossing becomes a new point.
        {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 2.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutlineTessellator tess;
        ASSERT_TRUE(tess.Tessellate(c.outline));
        const auto& store = tess.Vertices();
        const auto& tris = tess.Triangles();
        ASSERT_EQ(store.size(), c.outline.size() + c.created);
        ASSERT_EQ(tris.size() % 3, 0u);
        std::vector<GLPoint> v;
        for (size_t i = 0; i < store.size(); ++i) {
            EXPECT_EQ(store[i].index, static_cast<double>(i));
            v.push_back(GLPoint(store[i].x, store[i].y, store[i].z));
        }
        double area = 0;
        for (size_t t = 0; t < tris.size(); t += 3) {
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(static_cast<size_t>(tris[t + k]), store.size());
            // Every triangle faces +Z, the normal the tessellator was given.
            const double a = signedArea(v, tris, t);
            EXPECT_GT(a, 0.0);
            area += a;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

TEST(OutlineTessellatorTest, CounterClockwiseOutlineIsStoredReversed) {
    OutlineTessellator tess;
    Polydata ccw = square(true);
    ASSERT_TRUE(tess.Tessellate(ccw));
    EXPECT_EQ(tess.Vertices()[0].x, ccw[3].x());
    EXPECT_EQ(tess.Vertices()[0].y, ccw[3].y());
}

TEST(OutlineTessellatorTest, RefusesWhatItCannotTriangulate) {
    const double nan = std::nan("");
    const Polydata cases[] = {
        {},
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, nan, 0}, {1, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, INFINITY, 0}},
    };
    for (const auto& c : cases) {
        OutlineTessellator tess;
        EXPECT_FALSE(tess.Tessellate(c));
        EXPECT_TRUE(tess.Vertices().empty());
        EXPECT_TRUE(tess.Triangles().empty());
    }
}

TEST(OutlineTessellatorTest, ManyCrossingsGrowTheStores) {
    // A star polygon of 2001 points with step 1000 crosses itself about two
    // million times... too slow; a zig-zag of 1200 spikes crossing a long bar
    // creates more than 2000 points instead.
    Polydata p;
    const int spikes = 1100;
    for (int i = 0; i < spikes; ++i) {
        p.push_back(GLPoint(i, 0, 0));
        p.push_back(GLPoint(i + 0.5, 10, 0));
    }
    p.push_back(GLPoint(spikes, 0, 0));
    // Back along a bar at y = 5 that every spike edge crosses.
    p.push_back(GLPoint(spikes, 5, 0));
    p.push_back(GLPoint(-1, 5, 0));
    p.push_back(GLPoint(-1, 0, 0));
    OutlineTessellator tess;
    ASSERT_TRUE(tess.Tessellate(p));
    EXPECT_GT(tess.Vertices().size(), p.size() + 2000);
    for (int i : tess.Triangles())
        ASSERT_LT(static_cast<size_t>(i), tess.Vertices().size());
}

// ---- builders ------------------------------------------------------------------

// Ring k (k >= 1) of an n-point profile on a tip of ncap vertices.
size_t ringStart(size_t ncap, size_t n, size_t k) {
    return ncap + (k - 1) * n;
}

TEST(SpinToolSolid, EndMillHasTwentyRingsOfConstantWidth) {
    JobUnits inch(false);
    C3dObject obj;
    setProfile(obj, square(false));
    const double D = 0.25, L = 1.0;
    ASSERT_TRUE(BuildSpinToolSolid(obj, D, 0, L, D, 0));
    const size_t n = 4;
    // A square tip needs no created points.
    const size_t ncap = 4;
    const size_t rings = (obj.vertices.size() - ncap) / n;
    ASSERT_EQ((obj.vertices.size() - ncap) % n, 0u);
    ASSERT_TRUE(rings == 20 || rings == 21) << rings;
    for (size_t k = 1; k <= rings; ++k) {
        const size_t s = ringStart(ncap, n, k);
        EXPECT_NEAR(obj.vertices[s].z(), k * L / 20, 1e-12);
        for (size_t j = 0; j < n; ++j)
            // The square's corners lie at sqrt(0.5) of the width from the axis.
            EXPECT_NEAR(radius(obj.vertices[s + j]), D * std::sqrt(0.5), 1e-9) << k;
    }
    EXPECT_GE(obj.vertices.back().z(), L - 1e-12);
    // Tip: two triangles; bands from the tip to the ring below the topmost,
    // two triangles per profile edge.
    const size_t bands = rings - 1;
    EXPECT_EQ(obj.triangleIndices.size(), 3 * (2 + bands * 2 * n));
    int highest = 0;
    for (int i : obj.triangleIndices)
        highest = std::max(highest, i);
    EXPECT_EQ(static_cast<size_t>(highest), ringStart(ncap, n, rings - 1) + n - 1);
    EXPECT_EQ(obj.materialIndex, 10);
    EXPECT_EQ(obj.direction, GLPoint(0, -0.7, -0.3, 0));
}

TEST(SpinToolSolid, BandsJoinNeighbouringRingsVertexByVertex) {
    JobUnits inch(false);
    C3dObject obj;
    setProfile(obj, square(false));
    ASSERT_TRUE(BuildSpinToolSolid(obj, 0.5, 0, 1.0, 0.5, 0));
    // The first band: tip ring 0 (indexes 0..3) to ring 1 (4..7).
    const std::vector<int> first(obj.triangleIndices.begin() + 6, obj.triangleIndices.begin() + 12);
    EXPECT_EQ(first, (std::vector<int>{0, 4, 1, 1, 4, 5}));
    // The last band of the tip-to-ring-1 band wraps to the first vertex.
    const std::vector<int> wrap(obj.triangleIndices.begin() + 6 + 18,
                                obj.triangleIndices.begin() + 6 + 24);
    EXPECT_EQ(wrap, (std::vector<int>{3, 7, 0, 0, 7, 4}));
}

TEST(SpinToolSolid, MetricBallMillCornerRings) {
    JobUnits mm(true);
    C3dObject obj;
    setProfile(obj, square(false));
    const double D = 6.0, r = 3.0, L = 20.0;
    ASSERT_TRUE(BuildSpinToolSolid(obj, D, 0, L, 0, r));
    const size_t n = 4, ncap = 4;
    // The tip is 0.05 wide.
    EXPECT_NEAR(radius(obj.vertices[0]), 0.05 * std::sqrt(0.5), 1e-7);
    size_t k = 1;
    const double gamma = kPi / 2;
    for (double alpha = 0.01; alpha < gamma; alpha += gamma / 20, ++k) {
        const size_t s = ringStart(ncap, n, k);
        ASSERT_LT(s, obj.vertices.size());
        const double width = std::min(2 * r * std::sin(alpha) + 0.05, D);
        EXPECT_NEAR(obj.vertices[s].z(), r - r * std::cos(alpha), 1e-9);
        EXPECT_NEAR(radius(obj.vertices[s]), width * std::sqrt(0.5), 1e-9) << alpha;
    }
    // 20 corner rings, then the flutes from the corner's top up to L, at D.
    EXPECT_EQ(k, 21u);
    const size_t s = ringStart(ncap, n, k);
    EXPECT_GT(obj.vertices[s].z(), obj.vertices[s - 1].z());
    EXPECT_NEAR(radius(obj.vertices.back()), D * std::sqrt(0.5), 1e-9);
}

TEST(SpinToolSolid, VBitWidensByTwiceTheStep) {
    JobUnits inch(false);
    C3dObject obj;
    setProfile(obj, square(false));
    const double L = 0.4;
    ASSERT_TRUE(BuildSpinToolSolid(obj, 1.0, 45, L, 0, 0));
    const size_t n = 4, ncap = 4;
    const double dz = L / 20;
    double expected = 0.01;
    for (size_t k = 1; k <= 20; ++k) {
        expected += 2 * dz;
        const size_t s = ringStart(ncap, n, k);
        EXPECT_NEAR(radius(obj.vertices[s]), expected * std::sqrt(0.5), 1e-9) << k;
    }
}

TEST(SpinToolSolid, CounterClockwiseProfileIsReversedOnceAndKept) {
    JobUnits inch(false);
    C3dObject obj;
    const Polydata ccw = square(true);
    setProfile(obj, ccw);
    ASSERT_TRUE(BuildSpinToolSolid(obj, 0.5, 0, 1.0, 0.5, 0));
    const Polydata& kept = obj.Contour(0);
    ASSERT_EQ(kept.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(kept[i], ccw[3 - i]);
    EXPECT_FALSE(IsCounterClockwise(kept));
    const auto vertices = obj.vertices;
    const auto indexes = obj.triangleIndices;
    ASSERT_TRUE(BuildSpinToolSolid(obj, 0.5, 0, 1.0, 0.5, 0));
    EXPECT_EQ(obj.vertices, vertices);
    EXPECT_EQ(obj.triangleIndices, indexes);
    EXPECT_EQ(obj.Contour(0), kept);
}

TEST(SpinToolSolid, MetricHelixTurnsHalfRoundAtHalfAnInch) {
    JobUnits mm(true);
    C3dObject obj;
    setProfile(obj, square(false));
    const double D = 2.0, L = 25.4;
    ASSERT_TRUE(BuildSpinToolSolid(obj, D, 0, L, D, 0));
    const size_t n = 4, ncap = 4;
    // Ring 10 stands at 12.7: each of its points is the tip point opposite.
    const size_t s = ringStart(ncap, n, 10);
    EXPECT_NEAR(obj.vertices[s].z(), 12.7, 1e-9);
    for (size_t j = 0; j < n; ++j) {
        const GLPoint& tip = obj.vertices[j];
        const GLPoint& ring = obj.vertices[s + j];
        EXPECT_NEAR(ring.x(), -tip.x(), 1e-6);
        EXPECT_NEAR(ring.y(), -tip.y(), 1e-6);
    }
    // Ring 5 at 6.35 is a quarter turn counter-clockwise.
    const GLPoint& q = obj.vertices[ringStart(ncap, n, 5)];
    EXPECT_NEAR(q.x(), -obj.vertices[0].y(), 1e-6);
    EXPECT_NEAR(q.y(), obj.vertices[0].x(), 1e-6);
}

TEST(SpinToolSolid, RefusesWithoutAUsableProfile) {
    C3dObject obj;
    obj.vertices = {{1, 2, 3}};
    obj.triangleIndices = {0, 0, 0};
    EXPECT_FALSE(BuildSpinToolSolid(obj, 1, 0, 1, 1, 0));
    EXPECT_TRUE(obj.vertices.empty());
    EXPECT_TRUE(obj.triangleIndices.empty());
    EXPECT_EQ(obj.direction, GLPoint(0, 0, -1, 0)); // untouched before the profile test

    obj.Contour(0) = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(BuildSpinToolSolid(obj, 1, 0, 1, 1, 0));
    EXPECT_EQ(obj.direction, GLPoint(0, 0, 1, 0));
    EXPECT_TRUE(obj.vertices.empty());

    // A profile that is not finite fails in the tessellator: empty again.
    obj.Contour(0) = {{0, 0, 0}, {1, std::nan(""), 0}, {1, 1, 0}};
    EXPECT_FALSE(BuildSpinToolSolid(obj, 1, 0, 1, 1, 0));
    EXPECT_TRUE(obj.vertices.empty());
    EXPECT_TRUE(obj.triangleIndices.empty());
}

TEST(SpinToolSolid, NoRingsWithoutCornerOrFlutes) {
    JobUnits inch(false);
    C3dObject obj;
    setProfile(obj, square(false));
    ASSERT_TRUE(BuildSpinToolSolid(obj, 1, 0, 0, 1, 0));
    EXPECT_EQ(obj.vertices.size(), 4u);
    EXPECT_EQ(obj.triangleIndices.size(), 6u);
    // A flute length too small to step through ends after one ring at most.
    ASSERT_TRUE(BuildSpinToolSolid(obj, 1, 0, 4.9e-324, 1, 0));
    EXPECT_LE(obj.vertices.size(), 8u);
}

TEST(SpinToolSolid, ShippedFixtureBuildsAClosedSolid) {
    JobUnits mm(true);
    C3dObject obj;
    LoadToolProfile(obj, KERFO_SOURCE_DIR "/tests/toolshape/data/fourflute.dxf");
    ASSERT_TRUE(BuildSpinToolSolid(obj, 6, 0, 20, 6, 0));
    const size_t n = obj.Contour(0).size();
    EXPECT_GT(n, 20u);
    for (int i : obj.triangleIndices)
        ASSERT_LT(static_cast<size_t>(i), obj.vertices.size());
    // The profile is 1 wide, so the body is D wide.
    double maxR = 0;
    for (const auto& p : obj.vertices)
        maxR = std::max(maxR, radius(p));
    EXPECT_NEAR(maxR, 3.0, 1e-6);
}

TEST(SpinToolSolid, ShippedToolProfileBuildsTheDisplayTool) {
    const std::string path = KERFO_SOURCE_DIR "/resources/tspin.dxf";
    if (!std::ifstream(path))
        GTEST_SKIP() << "no " << path;
    JobUnits mm(true);
    C3dObject obj;
    LoadToolProfile(obj, path);
    ASSERT_FALSE(obj.contours.empty());
    const Polydata& profile = obj.Contour(0);
    ASSERT_GE(profile.size(), 3u);
    // A profile 1 wide round the origin.
    double maxR = 0;
    for (const auto& p : profile)
        maxR = std::max(maxR, radius(p));
    EXPECT_NEAR(maxR, 0.5, 1e-3);
    ASSERT_TRUE(BuildSpinToolSolid(obj, 6, 0, 20, 6, 0));
    EXPECT_GT(obj.triangleIndices.size(), 3 * profile.size());
    for (int i : obj.triangleIndices)
        ASSERT_LT(static_cast<size_t>(i), obj.vertices.size());
    double top = 0;
    for (const auto& p : obj.vertices)
        top = std::max(top, p.z());
    EXPECT_NEAR(top, 20.0, 1e-9);
}

TEST(RoundToolSolid, FortyPointCircleWithoutTwistPointingDown) {
    struct Case {
        bool metric;
        double tip;
    } cases[] = {{true, 0.05}, {false, 0.001}};
    for (const auto& c : cases) {
        JobUnits units(c.metric);
        CToolClass tool;
        tool.diameter = 0.5;
        tool.fluteLength = 1.0;
        tool.bottomRad = 0.25;
        tool.bottomFlat = 0.0;
        C3dObject obj;
        setProfile(obj, square(true)); // the round builder brings its own outline
        BuildRoundToolSolid(obj, tool);
        ASSERT_EQ(obj.Contour(0).size(), 40u);
        EXPECT_EQ(obj.direction, GLPoint(0, 0, -1, 0));
        EXPECT_EQ(obj.materialIndex, 10);
        const size_t n = 40;
        EXPECT_NEAR(radius(obj.vertices[0]), c.tip / 2, 1e-7);
        // No twist: every ring's first point lies on the tip's first direction.
        const double a0 = std::atan2(obj.vertices[0].y(), obj.vertices[0].x());
        // A convex outline needs no created points: the tip is the 40 points.
        ASSERT_EQ((obj.vertices.size() - n) % n, 0u);
        const size_t rings = (obj.vertices.size() - n) / n;
        ASSERT_GE(rings, 20u);
        for (size_t k = 1; k <= rings; ++k) {
            const GLPoint& p = obj.vertices[ringStart(n, n, k)];
            EXPECT_NEAR(std::atan2(p.y(), p.x()), a0, 1e-9);
        }
        // The corner stops short of a quarter turn, so with the thin inch tip
        // the body stays just under D; the metric tip reaches D and is held there.
        EXPECT_LE(radius(obj.vertices.back()), 0.25 + 1e-12);
        EXPECT_NEAR(radius(obj.vertices.back()), 0.25, 1e-3);
    }
}

} // namespace
