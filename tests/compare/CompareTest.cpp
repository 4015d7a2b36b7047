// The comparison of a cut stock with its design model, without the
// simulator: the STL reader on good, damaged and garbage files, the design's
// upper envelope on the grid's pixels, the signed 3D deviation on height
// fields of known shape, its colours, the deviation map and the summary lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/compare/DesignEnvelope.h"
#include "engine/compare/DesignModel.h"
#include "engine/compare/Deviation.h"
#include "engine/compare/DeviationColour.h"
#include "sim/headless/CompareReport.h"
#include "sim/headless/DeviationMapPng.h"
#include "tests/compare/DesignStlBuilder.h"

namespace {

// ---- the STL reader ------------------------------------------------------------

TEST(DesignStl, BinaryAndAsciiGiveTheSameModel) {
    const auto triangles = BoxTriangles({{0, 0, -5, 10, 20, 0}});
    DesignModel binary, ascii, solidHeader;
    std::string error;
    ASSERT_TRUE(ParseDesignStl(BinaryStl(triangles), "b.stl", binary, error)) << error;
    ASSERT_TRUE(ParseDesignStl(AsciiStl(triangles), "a.stl", ascii, error)) << error;
    // Some programs begin binary files with "solid" too: the size tells.
    ASSERT_TRUE(ParseDesignStl(BinaryStl(triangles, "solid part"), "s.stl", solidHeader, error))
        << error;
    EXPECT_TRUE(binary.binary);
    EXPECT_FALSE(ascii.binary);
    EXPECT_TRUE(solidHeader.binary);
    ASSERT_EQ(binary.triangles.size(), 12u);
    ASSERT_EQ(ascii.triangles.size(), 12u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(binary.min[k], ascii.min[k]);
        EXPECT_EQ(binary.max[k], ascii.max[k]);
    }
    EXPECT_EQ(binary.min[2], -5.0);
    EXPECT_EQ(binary.max[1], 20.0);
}

TEST(DesignStl, BadFilesGetAClearErrorNamingTheFile) {
    const auto triangles = BoxTriangles({{0, 0, -5, 10, 20, 0}});
    const std::string binary = BinaryStl(triangles);
    const std::string ascii = AsciiStl(triangles);
    std::string nanBinary = binary;
    const float nan = std::nanf("");
    std::memcpy(&nanBinary[84 + 50 * 3 + 16], &nan, 4);
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", "the file is empty"},
        {"short garbage", "hello", "too short for a binary STL"},
        {"binary cut short", binary.substr(0, binary.size() - 7), "announces 12 triangles"},
        {"binary with bytes added", binary + "xyz", "the file has"},
        {"garbage", std::string(5000, '\x7f'), "not an STL file"},
        {"ascii cut in a facet", ascii.substr(0, ascii.size() / 2), "line"},
        {"ascii without endsolid", ascii.substr(0, ascii.rfind("endsolid")), "before \"endsolid\""},
        {"ascii bad number", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 abc\n",
         "line 4: \"abc\" is not a finite number"},
        {"ascii infinite number", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 1e999\n",
         "is not a finite number"},
        {"ascii no triangles", "solid x\nendsolid x\n", "no triangles"},
        {"binary no triangles", BinaryStl({}), "no triangles"},
        {"binary not a number", nanBinary, "triangle 4 has a corner that is not a finite number"},
    };
    for (const Case& c : cases) {
        DesignModel model;
        std::string error;
        EXPECT_FALSE(ParseDesignStl(c.bytes, "part.stl", model, error)) << c.what;
        EXPECT_EQ(error.rfind("part.stl: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(model.triangles.empty()) << c.what;
    }
}

TEST(DesignStl, MissingFilesFoldersAndOversizedCountsAreRefused) {
    DesignModel model;
    std::string error;
    EXPECT_FALSE(ReadDesignStl("/nonexistent/part.stl", model, error));
    EXPECT_NE(error.find("/nonexistent/part.stl: No such file"), std::string::npos) << error;
    EXPECT_FALSE(ReadDesignStl("/tmp", model, error));
    EXPECT_NE(error.find("/tmp: not a regular file"), std::string::npos) << error;
    // A header announcing more triangles than any model may have, with the
    // bytes to match, is not even looked at: the size is over the limit.
    std::string huge(84, '\0');
    const std::uint32_t count = 0xFFFFFFFFu;
    std::memcpy(&huge[80], &count, 4);
    EXPECT_FALSE(ParseDesignStl(huge, "huge.stl", model, error));
    EXPECT_NE(error.find("huge.stl: "), std::string::npos);
    // A real file read from disk.
    char path[] = "/tmp/kerfo-design-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string bytes = BinaryStl(BoxTriangles({{0, 0, -1, 1, 1, 0}}));
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    EXPECT_TRUE(ReadDesignStl(path, model, error)) << error;
    EXPECT_EQ(model.triangles.size(), 12u);
    ::unlink(path);
}

// Every cut of a good file and random damage to it: an error or a model,
// never a crash, and every error names the file.
TEST(DesignStl, TruncatedAndDamagedFilesNeverCrash) {
    const auto triangles = BoxTriangles({{0, 0, -5, 10, 20, 0}, {2, 2, 0, 4, 4, 1}});
    std::mt19937 random(22);
    for (const std::string& good : {BinaryStl(triangles), AsciiStl(triangles)}) {
        for (size_t n = 0; n < good.size(); n += 1 + n / 64) {
            DesignModel model;
            std::string error;
            if (!ParseDesignStl(good.substr(0, n), "cut.stl", model, error)) {
                EXPECT_EQ(error.rfind("cut.stl: ", 0), 0u) << error;
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::string bad = good;
            for (int k = 0; k < 8; ++k)
                bad[random() % bad.size()] = static_cast<char>(random());
            DesignModel model;
            std::string error;
            if (!ParseDesignStl(bad, "bad.stl", model, error))
                EXPECT_EQ(error.rfind("bad.stl: ", 0), 0u) << error;
            else
                for (const DesignTriangle& t : model.triangles)
                    for (const auto& c : t.v)
                        EXPECT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1]) &&
                                    std::isfinite(c[2]));
        }
    }
}

// ---- the design's envelope -----------------------------------------------------

GridFrame Frame(int px, int py, double step) {
    GridFrame f;
    f.pixelsX = px;
    f.pixelsY = py;
    f.xMax = px * step;
    f.yMax = py * step;
    return f;
}

DesignModel Model(const std::vector<TestTriangle>& triangles) {
    DesignModel m;
    std::string error;
    EXPECT_TRUE(ParseDesignStl(BinaryStl(triangles), "m.stl", m, error)) << error;
    return m;
}

TEST(DesignEnvelope, SeenFromAboveTheHighestSurfaceCountsAndUncoveredIsTheFloor) {
    // A block 0..6 x 0..10 at Z -2 with an overhanging shelf at Z 0..1 over
    // X 4..8 (an undercut below it), and a slope from Z -4 at X 8 up to Z 0
    // at X 10 over Y 0..5; nothing over X 10..12 nor over Y 5..10 beyond X 8.
    std::vector<TestTriangle> t = BoxTriangles({{0, 0, -5, 6, 10, -2}, {4, 0, 0, 8, 10, 1}});
    t.push_back({{{8, 0, -4}, {10, 0, 0}, {10, 5, 0}}});
    t.push_back({{{8, 0, -4}, {10, 5, 0}, {8, 5, -4}}});
    const GridFrame f = Frame(60, 50, 0.2);
    size_t covered = 0;
    const HeightField h = RasteriseDesignEnvelope(Model(t), f, -5.0, &covered);
    auto at = [&](double x, double y) {
        return h.At(static_cast<int>(x / 0.2), static_cast<int>(y / 0.2));
    };
    EXPECT_FLOAT_EQ(at(1.0, 5.0), -2.0f);
    EXPECT_FLOAT_EQ(at(5.0, 5.0), 1.0f); // the shelf hides the block under it
    EXPECT_FLOAT_EQ(at(7.0, 5.0), 1.0f);
    EXPECT_NEAR(at(9.0, 2.0), -2.0 + 0.1 * 2.0, 1e-5); // on the slope, pixel centre X 9.1
    EXPECT_FLOAT_EQ(at(11.0, 5.0), -5.0f);
    EXPECT_FLOAT_EQ(at(9.0, 8.0), -5.0f);
    EXPECT_EQ(covered, static_cast<size_t>(40 * 50 + 10 * 25));
}

// ---- the deviation ---------------------------------------------------------------

HeightField Flat(const GridFrame& f, float z) {
    HeightField h;
    h.frame = f;
    h.z.assign(f.Count(), z);
    return h;
}

// A step along X: z high for X below wallX, low beyond.
HeightField Step(const GridFrame& f, double wallX, float high, float low) {
    HeightField h = Flat(f, high);
    for (int j = 0; j < f.pixelsY; ++j)
        for (int i = 0; i < f.pixelsX; ++i)
            if (f.CentreX(i) > wallX)
                h.z[static_cast<size_t>(j) * f.pixelsX + i] = low;
    return h;
}

DeviationResult Compare(const HeightField& stock, const HeightField& design, double tol,
                        int threads = 0) {
    DeviationSettings s;
    s.tolerance = tol;
    s.floorZ = -20.0;
    s.threads = threads;
    DeviationResult r;
    std::string error;
    EXPECT_TRUE(CompareSurfaces(stock, design, s, r, error)) << error;
    return r;
}

TEST(Deviation, TheSameSurfaceDeviatesNowhere) {
    const GridFrame f = Frame(100, 80, 0.1);
    const HeightField design = Step(f, 5.0, 0.0f, -5.0f);
    const DeviationResult r = Compare(design, design, 0.05);
    EXPECT_EQ(r.gouge.max, 0.0);
    EXPECT_EQ(r.excess.max, 0.0);
    EXPECT_FALSE(r.gouge.found);
    EXPECT_TRUE(r.places.empty());
}

// A wall 5 deep, cut too wide or left too narrow by a fraction of a
// millimetre: the deviation is the wall's offset, not its height.
TEST(Deviation, AWallOffByAFractionReadsTheFractionNotItsHeight) {
    const GridFrame f = Frame(200, 60, 0.05);
    const HeightField design = Step(f, 5.0, 0.0f, -5.0f);
    struct Case {
        double stockWall;
        bool gouge;
    };
    for (const Case c : {Case{4.5, true}, Case{4.8, true}, Case{5.6, false}}) {
        const DeviationResult r = Compare(Step(f, c.stockWall, 0.0f, -5.0f), design, 0.05);
        const double offset = std::fabs(5.0 - c.stockWall);
        const DeviationSide& side = c.gouge ? r.gouge : r.excess;
        const DeviationSide& other = c.gouge ? r.excess : r.gouge;
        EXPECT_NEAR(side.max, offset, 0.05 + 1e-6) << c.stockWall;
        EXPECT_EQ(other.max, 0.0) << c.stockWall;
        // The band between the walls, 60 pixels long, less what is within the tolerance.
        EXPECT_NEAR(side.areaBeyond, (offset - 0.05) * 3.0, 0.05 * 3.0 + 1e-6) << c.stockWall;
        ASSERT_FALSE(r.places.empty());
        EXPECT_EQ(r.places[0].kind, c.gouge ? DeviationKind::Gouge : DeviationKind::Excess);
        // The worst pixel is the one farthest from the design's wall.
        EXPECT_NEAR(side.x, c.stockWall, 0.05 + 1e-6) << c.stockWall;
        EXPECT_FLOAT_EQ(side.z, c.gouge ? -5.0f : 0.0f);
    }
}

TEST(Deviation, AFlatFloorOffReadsItsVerticalDistanceWithTheSign) {
    const GridFrame f = Frame(80, 80, 0.1);
    const DeviationResult deeper = Compare(Flat(f, -2.5f), Flat(f, -2.0f), 0.05);
    EXPECT_NEAR(deeper.gouge.max, 0.5, 1e-6);
    EXPECT_NEAR(deeper.gouge.areaBeyond, 64.0, 1e-6);
    EXPECT_EQ(deeper.excess.max, 0.0);
    ASSERT_EQ(deeper.places.size(), 1u);
    EXPECT_NEAR(deeper.places[0].area, 64.0, 1e-6);
    const DeviationResult higher = Compare(Flat(f, -1.0f), Flat(f, -2.0f), 0.05);
    EXPECT_NEAR(higher.excess.max, 1.0, 1e-6);
    EXPECT_EQ(higher.gouge.max, 0.0);
    // Within the tolerance: found, but no area beyond it.
    const DeviationResult close = Compare(Flat(f, -2.03f), Flat(f, -2.0f), 0.05);
    EXPECT_NEAR(close.gouge.max, 0.03, 1e-6);
    EXPECT_EQ(close.gouge.areaBeyond, 0.0);
    EXPECT_TRUE(close.places.empty());
}

TEST(Deviation, ResultsDoNotDependOnTheNumberOfThreads) {
    const GridFrame f = Frame(150, 130, 0.1);
    HeightField stock = Flat(f, 0.0f), design = Flat(f, 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-3.0f, 0.0f);
    for (size_t k = 0; k < stock.z.size(); ++k) {
        stock.z[k] = noise(random);
        design.z[k] = (k / 7) % 5 == 0 ? -1.0f : noise(random);
    }
    const DeviationResult one = Compare(stock, design, 0.1, 1);
    const DeviationResult three = Compare(stock, design, 0.1, 3);
    ASSERT_EQ(one.deviation.size(), three.deviation.size());
    EXPECT_EQ(0, std::memcmp(one.deviation.data(), three.deviation.data(),
                             one.deviation.size() * sizeof(float)));
    EXPECT_EQ(one.gouge.max, three.gouge.max);
    EXPECT_EQ(one.gouge.x, three.gouge.x);
    EXPECT_EQ(one.excess.areaBeyond, three.excess.areaBeyond);
    ASSERT_EQ(one.places.size(), three.places.size());
    for (size_t i = 0; i < one.places.size(); ++i)
        EXPECT_EQ(one.places[i].x, three.places[i].x);
    // The worst places come first.
    for (size_t i = 1; i < one.places.size(); ++i)
        EXPECT_GE(one.places[i - 1].amount, one.places[i].amount);
}

// The nearest point of the design's stair-step surface by brute force: every
// pixel's square and the walls on its right and upper edges.
double BruteDistance(const HeightField& design, int pi, int pj, double z) {
    const GridFrame& f = design.frame;
    const double sx = f.StepX(), sy = f.StepY();
    double best = HUGE_VAL;
    for (int j = 0; j < f.pixelsY; ++j)
        for (int i = 0; i < f.pixelsX; ++i) {
            const double dx = (i - pi) * sx, dy = (j - pj) * sy, h = design.At(i, j);
            const double ex = std::max(0.0, std::fabs(dx) - sx / 2);
            const double ey = std::max(0.0, std::fabs(dy) - sy / 2);
            best = std::min(best, std::sqrt(ex * ex + ey * ey + (z - h) * (z - h)));
            auto gap = [&](double a, double b) {
                return z > std::max(a, b)   ? z - std::max(a, b)
                       : z < std::min(a, b) ? std::min(a, b) - z
                                            : 0.0;
            };
            if (i + 1 < f.pixelsX) {
                const double g = gap(h, design.At(i + 1, j)), wx = dx + sx / 2;
                best = std::min(best, std::sqrt(wx * wx + ey * ey + g * g));
            }
            if (j + 1 < f.pixelsY) {
                const double g = gap(h, design.At(i, j + 1)), wy = dy + sy / 2;
                best = std::min(best, std::sqrt(ex * ex + wy * wy + g * g));
            }
        }
    return best;
}

// Plateaus, a slope and a level floor wide enough for whole blocks of tiles
// round blocks, with the stock off by up to 2 mm (20 pixels, within the
// search): the pruned search finds what the brute force does.
TEST(Deviation, PrunedSearchFindsTheNearestPointLikeBruteForce) {
    const GridFrame f = Frame(400, 300, 0.1);
    HeightField design = Flat(f, -3.0f);
    for (int j = 0; j < f.pixelsY; ++j)
        for (int i = 0; i < f.pixelsX; ++i) {
            float& h = design.z[static_cast<size_t>(j) * f.pixelsX + i];
            if (i < 40)
                h = 0.0f;
            else if (i < 90)
                h = static_cast<float>(-0.05 * (i - 40));
            else if (j > 100 && i < 150)
                h = -1.0f;
        }
    HeightField stock = design;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    for (float& z : stock.z)
        z += offset(random);
    const DeviationResult r = Compare(stock, design, 0.05);
    for (int k = 0; k < 300; ++k) {
        const int i = static_cast<int>(random() % f.pixelsX),
                  j = static_cast<int>(random() % f.pixelsY);
        const size_t at = static_cast<size_t>(j) * f.pixelsX + i;
        const double expected = BruteDistance(design, i, j, std::max(stock.z[at], -20.0f));
        EXPECT_NEAR(std::fabs(r.deviation[at]), expected, 1e-4) << i << ", " << j;
        EXPECT_EQ(r.deviation[at] < 0, stock.z[at] < design.z[at]) << i << ", " << j;
    }
}

TEST(Deviation, GridsThatDoNotMatchAreRefused) {
    DeviationResult r;
    std::string error;
    EXPECT_FALSE(CompareSurfaces(Flat(Frame(10, 10, 0.1), 0), Flat(Frame(10, 11, 0.1), 0),
                                 DeviationSettings(), r, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CompareSurfaces(Flat(Frame(0, 0, 0.1), 0), Flat(Frame(0, 0, 0.1), 0),
                                 DeviationSettings(), r, error));
}

// ---- colours, map and lines ------------------------------------------------------

TEST(DeviationColours, GougeRedWithinToleranceGreenExcessBlue) {
    const DeviationRgb gouge = DeviationColour(-1.0, 0.05, 1.0);
    const DeviationRgb fine = DeviationColour(0.03, 0.05, 1.0);
    const DeviationRgb excess = DeviationColour(0.6, 0.05, 1.0);
    EXPECT_GT(gouge.r, 150);
    EXPECT_LT(gouge.g, 50);
    EXPECT_LT(gouge.b, 50);
    EXPECT_GT(fine.g, 150);
    EXPECT_LT(fine.r, 80);
    EXPECT_GT(excess.b, 150);
    EXPECT_LT(excess.r, excess.b);
    // Deeper for a larger deviation.
    EXPECT_LT(DeviationColour(0.9, 0.05, 1.0).r, DeviationColour(0.1, 0.05, 1.0).r);
}

TEST(DeviationMapPng, MapShowsTheColoursFromAboveWithItsScale) {
    const GridFrame f = Frame(300, 40, 0.05);
    // Stock gouged on the left third, as designed in the middle, excess on the right.
    HeightField stock = Flat(f, -1.0f);
    for (int j = 0; j < f.pixelsY; ++j)
        for (int i = 0; i < f.pixelsX; ++i)
            stock.z[static_cast<size_t>(j) * f.pixelsX + i] = i < 100   ? -1.5f
                                                              : i < 200 ? -1.0f
                                                                        : -0.5f;
    const DeviationResult r = Compare(stock, Flat(f, -1.0f), 0.05);
    const DeviationMap map = MakeDeviationMap(r, "mm", "job.nc", "part.stl");
    ASSERT_EQ(map.width, 300);
    ASSERT_GT(map.height, 40);
    auto pixel = [&](int x, int y) {
        return &map.rgb[(static_cast<size_t>(y) * map.width + x) * 3];
    };
    EXPECT_GT(pixel(50, 20)[0], 150);  // red
    EXPECT_GT(pixel(150, 20)[1], 150); // green
    EXPECT_GT(pixel(250, 20)[2], 150); // blue
    // The bar below runs from red to blue.
    const int bar = map.mapRows + 8;
    EXPECT_GT(pixel(2, bar)[0], 150);
    EXPECT_GT(pixel(map.width - 3, bar)[2], 150);
    EXPECT_NEAR(map.scale, 0.5, 1e-6);
    char path[] = "/tmp/kerfo-map-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::FILE* out = ::fdopen(fd, "wb");
    std::string error;
    EXPECT_TRUE(WriteDeviationMapPng(out, map, error)) << error;
    std::fclose(out);
    ::unlink(path);
}

TEST(CompareReport, SummaryLinesHaveTheirFormWithAndWithoutADeviation) {
    DeviationSide side;
    side.found = true;
    side.max = 0.4123;
    side.x = 12.5;
    side.y = -3.25;
    side.z = -2.0;
    side.areaBeyond = 12.63;
    EXPECT_EQ(DeviationSideLine("Gouge", side, "mm"),
              "Gouge: max 0.412 mm at X12.500 Y-3.250 Z-2.000; 12.6 mm^2 beyond the tolerance");
    EXPECT_EQ(DeviationSideLine("Excess", DeviationSide(), "mm"),
              "Excess: max 0.000 mm; 0.0 mm^2 beyond the tolerance");
    EXPECT_DOUBLE_EQ(DefaultTolerance(0.02, true), 0.05);
    EXPECT_DOUBLE_EQ(DefaultTolerance(0.2, true), 0.2);
    EXPECT_NEAR(DefaultTolerance(0.001, false), 0.05 / 25.4, 1e-12);
}

} // namespace
