// The turned stock without any OpenGL: grooves turned all round and a slot
// along X against their volumes worked out by hand, the sense in which A
// turns the stock, turns both ways, the figures per position, that the
// threads do not change the result, and that the outside mesh is closed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/RotaryStock.h"
#include "engine/RotaryStockMesh.h"
#include "geometry/3dmath.h"
#include "tests/support/TestTools.h"

namespace {

const double kPiValue = degToRad(180.0);
constexpr double kR = 20.0;

// A cylinder X 0..20 of radius 20; columns 0.1 wide, so a cutter of radius
// 3 at X = 10 covers exactly 60 of them.
void Prepare(RotaryStock& stock, const RotaryCutter& cutter) {
    std::string error;
    EXPECT_TRUE(stock.Setup(0.0, 20.0, kR, 0.1, error)) << error;
    stock.SetCutter(cutter);
}

std::vector<GLPoint> Turn(double x, double z, std::vector<double> angles) {
    std::vector<GLPoint> p;
    for (double a : angles)
        p.emplace_back(x, 0.0, z, a);
    return p;
}

void CutAll(RotaryStock& stock, const std::vector<GLPoint>& p) {
    stock.Cut(p.data(), p.size());
}

// The ray nearest a stock angle in degrees at column X.
float OuterAt(const RotaryStock& s, double x, double thetaDeg) {
    const int i = static_cast<int>((x - s.XMin()) / s.ColumnWidth());
    int j = static_cast<int>(std::lround(degToRad(thetaDeg) / s.RayAngle() - 0.5));
    j = ((j % s.Rays()) + s.Rays()) % s.Rays();
    return s.OuterRadius(i, j);
}

} // namespace

TEST(RotaryStock, UncutCylinderHoldsItsVolume) {
    RotaryStock stock;
    Prepare(stock, RotaryCutter::Flat(3.0));
    EXPECT_NEAR(stock.Volume(), 20.0 * kPiValue * kR * kR, 1e-6 * stock.Volume());
    EXPECT_EQ(stock.RemovedVolume(), 0.0);
    std::string error;
    EXPECT_FALSE(stock.Setup(5.0, 5.0, 10.0, 0.1, error));
    EXPECT_NE(error.find("XMIN"), std::string::npos);
    EXPECT_FALSE(stock.Setup(0.0, 5.0, -1.0, 0.1, error));
    EXPECT_NE(error.find("radius"), std::string::npos);
    EXPECT_FALSE(stock.Setup(0.0, NAN, 10.0, 0.1, error));
}

// Grooves turned all round at X = 10; the tip 5 below the outside.
TEST(RotaryStock, FullTurnGroovesMatchTheirVolumes) {
    const double rt = 3.0;
    struct Case {
        const char* name;
        RotaryCutter cutter;
        double tipZ;
        double exact;
        double tolerance; // relative
    };
    const double zc = 14.0 + rt; // ball centre
    const Case cases[] = {
        // An annulus: width x pi x (R^2 - r^2).
        {"end mill", RotaryCutter::Flat(rt), 15.0, 2 * rt * kPiValue * (kR * kR - 15.0 * 15.0),
         1e-4},
        // The ball's section turned about the axis: the integral of
        // pi (R^2 - (zc - sqrt(rt^2 - u^2))^2) over |u| <= rt.
        {"ball nose", RotaryCutter::Ball(rt), 14.0,
         kPiValue *
             (2 * rt * (kR * kR - zc * zc) + kPiValue * zc * rt * rt - 4.0 / 3.0 * rt * rt * rt),
         1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RotaryStock stock;
        Prepare(stock, c.cutter);
        CutAll(stock, Turn(10.0, c.tipZ, {0.0, 360.0}));
        EXPECT_NEAR(stock.RemovedVolume(), c.exact, c.tolerance * c.exact);
        // Cut all round, untouched beside the groove.
        for (double theta : {5.0, 95.0, 185.0, 275.0}) {
            EXPECT_NEAR(OuterAt(stock, 10.0, theta), c.tipZ, 1e-2);
            EXPECT_FLOAT_EQ(OuterAt(stock, 6.5, theta), kR);
        }
    }
}

// A 6-wide slot 5 deep along the whole cylinder at a fixed A: its walls are
// parallel, so the cross-section is the circle's segment above Z = 15 within
// |Y| <= 3.
TEST(RotaryStock, SlotAlongXKeepsParallelWalls) {
    const double a = 3.0, floorZ = 15.0;
    const double section =
        a * std::sqrt(kR * kR - a * a) + kR * kR * std::asin(a / kR) - 2 * a * floorZ;
    const double exact = 20.0 * section;
    for (double angle : {0.0, 30.0, -135.0}) {
        SCOPED_TRACE(angle);
        RotaryStock stock;
        Prepare(stock, RotaryCutter::Flat(a));
        std::vector<GLPoint> p;
        // On the columns' centres, so that the wall is not scalloped.
        for (int k = 0; k <= 300; ++k)
            p.emplace_back(-4.95 + 0.1 * k, 0.0, floorZ, angle);
        CutAll(stock, p);
        EXPECT_NEAR(stock.RemovedVolume(), exact, 2e-3 * exact);
        // A ray just inside the wall keeps material below the slot's floor
        // and above the wall: two stretches, the wall not widened.
        const double wallTheta = radToDeg(std::atan2(2.9, 17.0));
        const int i = 100;
        int j = static_cast<int>(std::lround(degToRad(wallTheta + angle) / stock.RayAngle() - 0.5));
        j = ((j % stock.Rays()) + stock.Rays()) % stock.Rays();
        const std::vector<float> spans = stock.Spans(i, j);
        ASSERT_EQ(spans.size(), 4u);
        const double theta = stock.RayTheta(j) - degToRad(angle);
        EXPECT_NEAR(spans[1], floorZ / std::cos(theta), 1e-3);
        EXPECT_NEAR(spans[2], a / std::fabs(std::sin(theta)), 1e-3);
        EXPECT_FLOAT_EQ(spans[3], kR);
    }
}

// A turns the stock right-handed about +X: the tool on top cuts the stock
// angles 0..180 when A goes from 0 to 180, and turning back to -180 adds the
// other half.
TEST(RotaryStock, TurnsBothWays) {
    const double annulus = 6.0 * kPiValue * (kR * kR - 15.0 * 15.0);
    RotaryStock stock;
    Prepare(stock, RotaryCutter::Flat(3.0));
    CutAll(stock, Turn(10.0, 15.0, {0.0, 180.0}));
    EXPECT_NEAR(OuterAt(stock, 10.0, 90.0), 15.0, 1e-2);
    EXPECT_FLOAT_EQ(OuterAt(stock, 10.0, 270.0), kR);
    const double half = stock.RemovedVolume();
    EXPECT_GT(half, 0.5 * annulus);
    EXPECT_LT(half, 0.6 * annulus);
    CutAll(stock, Turn(10.0, 15.0, {-180.0}));
    EXPECT_NEAR(OuterAt(stock, 10.0, 270.0), 15.0, 1e-2);
    EXPECT_NEAR(stock.RemovedVolume(), annulus, 1e-4 * annulus);
}

TEST(RotaryStock, FiguresPerPositionAddUpAndThreadsChangeNothing) {
    std::vector<GLPoint> path;
    for (int k = 0; k <= 400; ++k)
        path.emplace_back(2.0 + 0.04 * k, 1.0 * std::sin(k * 0.05), 16.0 + std::cos(k * 0.1),
                          k * 2.5);
    RotaryStock one(1);
    Prepare(one, RotaryCutter::Ball(2.0));
    RotaryStock two(3);
    Prepare(two, RotaryCutter::Ball(2.0));
    std::vector<RotaryCut> cutsOne, cutsTwo;
    one.Cut(path.data(), path.size(), &cutsOne);
    two.Cut(path.data(), path.size(), &cutsTwo);
    double sum = 0.0;
    for (std::size_t k = 0; k < cutsOne.size(); ++k) {
        sum += cutsOne[k].removedVolume;
        EXPECT_EQ(cutsOne[k].removedVolume, cutsTwo[k].removedVolume);
    }
    EXPECT_EQ(one.Volume(), two.Volume());
    EXPECT_NEAR(sum, one.RemovedVolume(), 1e-6 * sum);
    EXPECT_GT(sum, 0.0);
    // The first position plunges from above: it starts on the outside.
    EXPECT_NEAR(cutsOne[0].surfaceUnderTip, kR, 0.05);
    EXPECT_NEAR(cutsOne[0].highestMaterial, kR, 0.05);
}

TEST(RotaryStock, ProfileCutterMatchesTheClosedForms) {
    // An end mill and a ball mill given by their envelopes cut (nearly) what
    // the closed forms cut.
    std::vector<CutterEnvelope::Point> ball;
    for (int k = 0; k <= 40; ++k) {
        const double t = k / 40.0 * kPiValue / 2.0;
        ball.push_back({3.0 * std::sin(t), 3.0 - 3.0 * std::cos(t)});
    }
    const std::vector<GLPoint> slot = [] {
        std::vector<GLPoint> p;
        for (int k = 0; k <= 20; ++k)
            p.emplace_back(8.0 + 0.2 * k, 1.5, 16.0, 20.0);
        return p;
    }();
    for (bool isBall : {false, true}) {
        RotaryStock exact;
        Prepare(exact, isBall ? RotaryCutter::Ball(3.0) : RotaryCutter::Flat(3.0));
        RotaryStock profile;
        Prepare(profile, RotaryCutter::Profile(isBall ? CutterEnvelope::FromPoints(ball)
                                                      : CutterEnvelope::FromPoints({{3.0, 0.0}})));
        CutAll(exact, slot);
        CutAll(profile, slot);
        EXPECT_NEAR(profile.RemovedVolume(), exact.RemovedVolume(), 5e-3 * exact.RemovedVolume());
    }
}

TEST(RotaryStock, OutsideMeshIsClosed) {
    RotaryStock stock;
    std::string error;
    ASSERT_TRUE(stock.Setup(0.0, 20.0, kR, 0.25, error)) << error;
    stock.SetCutter(RotaryCutter::Flat(3.0));
    CutAll(stock, Turn(10.0, 15.0, {0.0, 360.0}));
    std::vector<GLPoint> through; // down to below the axis at one end
    for (int k = 0; k <= 20; ++k)
        through.emplace_back(1.0 + 0.1 * k, 0.0, -1.0, 45.0);
    CutAll(stock, through);
    std::vector<float> t;
    BuildRotaryMesh(stock, t);
    ASSERT_EQ(t.size() % 9, 0u);
    using V = std::tuple<float, float, float>;
    std::map<std::pair<V, V>, int> edges;
    for (std::size_t k = 0; k < t.size(); k += 9)
        for (int e = 0; e < 3; ++e) {
            const float* a = &t[k + 3 * e];
            const float* b = &t[k + 3 * ((e + 1) % 3)];
            ++edges[{V(a[0], a[1], a[2]), V(b[0], b[1], b[2])}];
        }
    // Every edge once each way: closed, manifold and consistently turned.
    for (const auto& e : edges) {
        ASSERT_EQ(e.second, 1);
        const auto back = edges.find({e.first.second, e.first.first});
        ASSERT_NE(back, edges.end());
        ASSERT_EQ(back->second, 1);
    }
}
