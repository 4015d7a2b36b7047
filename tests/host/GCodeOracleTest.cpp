// The reader against real jobs written by others: the reference interpreter's
// canned-cycle motions, and the CAM jobs with the stock they were written for.
#include <gtest/gtest.h>

#include "tests/support/SharedJobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/GCodeReader.h"

namespace {

const std::string kShared = KERFO_SHARED_GCODE_DIR;

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Expected {
    bool rapid;
    double x, y, z, a;
};

// STRAIGHT_TRAVERSE / STRAIGHT_FEED lines of a reference listing, in order.
std::vector<Expected> ReadExpected(const std::string& path) {
    std::vector<Expected> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* kind : {"STRAIGHT_TRAVERSE(", "STRAIGHT_FEED("}) {
            const std::size_t at = line.find(kind);
            Expected e{kind[9] == 'T', 0, 0, 0, 0};
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at + std::strlen(kind), "%lf, %lf, %lf, %lf", &e.x, &e.y,
                            &e.z, &e.a) == 4)
                out.push_back(e);
        }
    }
    return out;
}

class CannedCycleOracle : public ::testing::TestWithParam<const char*> {};

TEST_P(CannedCycleOracle, RecordsMatchTheReferenceInterpreter) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    const std::string base = kShared + "/linuxcnc/canned/" + GetParam();
    const std::vector<Expected> expected = ReadExpected(base + ".expected");
    ASSERT_GT(expected.size(), 20u);
    GCodeJob job;
    std::string error;
    ASSERT_TRUE(ReadGCodeFile(base + ".ngc", job, error)) << error;
    EXPECT_FALSE(job.metric);
    ASSERT_EQ(job.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TarskExecRecord& r = job.records[i];
        SCOPED_TRACE("record " + std::to_string(i) + ", file line " + std::to_string(r.fileLine));
        EXPECT_EQ(r.flags & TarskExecRecord::kStraight, TarskExecRecord::kStraight);
        EXPECT_EQ((r.flags & TarskExecRecord::kRapid) != 0, expected[i].rapid);
        EXPECT_NEAR(r.x, expected[i].x, 1e-4);
        EXPECT_NEAR(r.y, expected[i].y, 1e-4);
        EXPECT_NEAR(r.z, expected[i].z, 1e-4);
        EXPECT_NEAR(r.a, expected[i].a, 1e-4);
        EXPECT_FLOAT_EQ(r.feed, expected[i].rapid ? kTarskRapidRateInch : 10.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(AllPlanes, CannedCycleOracle,
                         ::testing::Values("g17-g98-g81", "g17-g99-g81", "g18-g98-g81",
                                           "g18-g99-g81", "g19-g98-g81", "g19-g99-g81"));

struct SharedJob {
    const char* file;
    bool metric;
    std::size_t minRecords;
};

class SharedJobLoads : public ::testing::TestWithParam<SharedJob> {};

TEST_P(SharedJobLoads, LoadsWithConsistentRecords) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    GCodeJob job;
    std::string error;
    ASSERT_TRUE(ReadGCodeFile(kShared + "/" + GetParam().file, job, error)) << error;
    EXPECT_EQ(job.metric, GetParam().metric);
    EXPECT_GE(job.records.size(), GetParam().minRecords);
    // Every arc's end lies on the circle through its start; every record has a
    // feed and a line.
    float start[3] = {0, 0, 0};
    int lastLine = 0;
    for (const TarskExecRecord& r : job.records) {
        EXPECT_GT(r.feed, 0.0f);
        EXPECT_GE(r.fileLine, lastLine);
        lastLine = r.fileLine;
        const float end[3] = {r.x, r.y, r.z};
        if (!(r.flags & TarskExecRecord::kStraight)) {
            const float centre[3] = {r.cx, r.cy, r.cz};
            const float normal[3] = {r.nx, r.ny, r.nz};
            double r0 = 0, r1 = 0;
            for (int i = 0; i < 3; ++i) {
                if (normal[i] == 1.0f) {
                    EXPECT_FLOAT_EQ(centre[i], start[i]);
                    continue;
                }
                r0 += (start[i] - centre[i]) * (start[i] - centre[i]);
                r1 += (end[i] - centre[i]) * (end[i] - centre[i]);
            }
            EXPECT_NEAR(std::sqrt(r0), std::sqrt(r1), 1e-3) << "line " << r.fileLine;
        }
        std::copy(end, end + 3, start);
    }
}

INSTANTIATE_TEST_SUITE_P(RealJobs, SharedJobLoads,
                         ::testing::Values(SharedJob{"cncjs/arc-ijk.gcode", true, 2},
                                           SharedJob{"cncjs/arc-xy-plane.gcode", true, 2},
                                           SharedJob{"cncjs/arc-xz-plane.gcode", true, 2},
                                           SharedJob{"cncjs/arc-yz-plane.gcode", true, 2},
                                           SharedJob{"cncjs/circle-inch.gcode", false, 10},
                                           SharedJob{"cncjs/circle.gcode", true, 7},
                                           SharedJob{"cncjs/g2-arc.gcode", true, 9},
                                           SharedJob{"cncjs/helical-thread-milling.gcode", false,
                                                     12},
                                           SharedJob{"cncjs/jsdc.gcode", true, 2000},
                                           SharedJob{"cncjs/tball-pocket.gcode", true, 40000},
                                           SharedJob{"camotics/bear.nc", true, 15000},
                                           SharedJob{"camotics/cameo.nc", true, 35000},
                                           SharedJob{"camotics/flower_mold.nc", false, 16000},
                                           SharedJob{"linuxcnc/arcspiral.ngc", false, 1000},
                                           SharedJob{"linuxcnc/3D_Chips.ngc", true, 4600}));

// Two of the shared jobs carry real mistakes; the reader names them instead of
// guessing what was meant.
TEST(SharedJobFaults, MistakesAreReportedAtTheirLine) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        // "N55 X.75" after "N54 G2 I-1.1": the G1 of the neighbouring blocks is missing.
        {"cncjs/full-circle-without-xyz.gcode",
         "full-circle-without-xyz.gcode, line 11: G2 without a centre"},
        // "G3 X21 Y-20 I20 J21" from (20, -21): I has the wrong sign.
        {"cncjs/Circle_Diamond_Square_Calibration.gcode",
         "Circle_Diamond_Square_Calibration.gcode, line 624: G3 end point is not on the arc's "
         "circle"},
    };
    for (const Case& c : cases) {
        GCodeJob job;
        std::string error;
        EXPECT_FALSE(ReadGCodeFile(kShared + "/" + c.file, job, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(job.records.empty());
    }
}

// Jobs that use what real controls run beyond plain motion: a subroutine, a
// work offset set by G10 L2 and used in G55, and G92 on the rotary axis. The
// extents of their end points and a few records are worked out from the files.
struct ControlJob {
    const char* file;
    double lo[4], hi[4];
    struct Spot {
        int line;
        int nth; // 0: the first record of that line, 1: the second, ...
        double x, y, z;
    } spots[3];
};

class ControlJobs : public ::testing::TestWithParam<ControlJob> {};

TEST_P(ControlJobs, EndPointsWhereTheFileSendsThem) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    const ControlJob& c = GetParam();
    GCodeJob job;
    std::string error;
    ASSERT_TRUE(ReadGCodeFile(kShared + "/" + c.file, job, error)) << error;
    double lo[4] = {1e9, 1e9, 1e9, 1e9}, hi[4] = {-1e9, -1e9, -1e9, -1e9};
    for (const TarskExecRecord& r : job.records) {
        const double p[4] = {r.x, r.y, r.z, r.a};
        for (int i = 0; i < 4; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(lo[i], c.lo[i], 1e-4) << "axis " << i;
        EXPECT_NEAR(hi[i], c.hi[i], 1e-4) << "axis " << i;
    }
    for (const ControlJob::Spot& spot : c.spots) {
        if (spot.line == 0)
            continue;
        int seen = 0;
        const TarskExecRecord* found = nullptr;
        for (const TarskExecRecord& r : job.records)
            if (r.fileLine == spot.line && seen++ == spot.nth) {
                found = &r;
                break;
            }
        ASSERT_NE(found, nullptr) << "line " << spot.line;
        EXPECT_NEAR(found->x, spot.x, 1e-4) << "line " << spot.line;
        EXPECT_NEAR(found->y, spot.y, 1e-4) << "line " << spot.line;
        EXPECT_NEAR(found->z, spot.z, 1e-4) << "line " << spot.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealJobs, ControlJobs,
    ::testing::Values(
        // "O100 sub" moves to Z-25, X0 and Y-250 (lines 817-819); "O100 call" on
        // lines 827 and 1020 runs it twice, first from X2 Y-19, then from X0 Y0.
        ControlJob{"others/estlcam10-enclosure.nc",
                   {-6.4, -250, -25, 0},
                   {10.4, 27.4, 3.5, 0},
                   {{818, 0, 0, -19, -25}, {819, 1, 0, -250, -25}, {817, 1, 0, 0, -25}}},
        // G55 lies at Y0 for the first copy and at Y-101.6 (G10 L2 P2) for the
        // second: line 3899 "X-10.412 Y-44.132" of the first profile is at
        // Y-145.732 when line 4945 cuts it again; line 1952 starts the second
        // pockets 101.6 below the first ones' X1.292 Y3.752.
        ControlJob{"camotics/botomata_bottom.nc",
                   {-44.132, -145.732, -20, 0},
                   {44.132, 44.132, 2, 0},
                   {{3899, 0, -10.412, -44.132, -1.27},
                    {4945, 0, -10.412, -145.732, -1.27},
                    {1952, 0, 1.292, 3.752 - 101.6, 2}}},
        // X and Z with A turning to -360; "G92 A0" at the end moves nothing.
        ControlJob{"others/ugs-rotation.ngc",
                   {0, 0, 0, -360},
                   {81, 0, 49.9845, 0},
                   {{171, 0, 81, 0, 24.9873}}}),
    [](const ::testing::TestParamInfo<ControlJob>& info) {
        std::string name = info.param.file;
        name = name.substr(name.find('/') + 1);
        return name.substr(0, name.find_first_of("-_."));
    });

// The stock bounds that each CAM job was written for, in millimetres.
struct Stock {
    double min[3], max[3];
};

bool ReadStock(const std::string& path, Stock& stock) {
    const std::string text = Slurp(path);
    const std::size_t min = text.find("\"min\": [");
    const std::size_t max = text.find("\"max\": [");
    return min != std::string::npos && max != std::string::npos &&
           std::sscanf(text.c_str() + min, "\"min\": [%lf, %lf, %lf]", &stock.min[0], &stock.min[1],
                       &stock.min[2]) == 3 &&
           std::sscanf(text.c_str() + max, "\"max\": [%lf, %lf, %lf]", &stock.max[0], &stock.max[1],
                       &stock.max[2]) == 3;
}

TEST(CamJobs, CuttingMovesFillTheirStock) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    for (const char* name : {"bear", "cameo", "flower_mold"}) {
        SCOPED_TRACE(name);
        Stock stock;
        ASSERT_TRUE(ReadStock(kShared + "/camotics/" + name + ".camotics", stock));
        GCodeJob job;
        std::string error;
        ASSERT_TRUE(ReadGCodeFile(kShared + "/camotics/" + name + ".nc", job, error)) << error;
        const double toMm = job.metric ? 1.0 : 25.4;
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        for (const TarskExecRecord& r : job.records) {
            if (r.flags & TarskExecRecord::kRapid)
                continue;
            const double p[3] = {r.x * toMm, r.y * toMm, r.z * toMm};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(lo[i], stock.min[i] - 0.01) << "axis " << i;
            EXPECT_LE(hi[i], stock.max[i] + 0.01) << "axis " << i;
        }
        // The cuts cover most of the block and go into it.
        for (int i = 0; i < 2; ++i)
            EXPECT_GT(hi[i] - lo[i], 0.8 * (stock.max[i] - stock.min[i])) << "axis " << i;
        EXPECT_LT(lo[2], stock.max[2] - 0.25 * (stock.max[2] - stock.min[2]));
    }
}

TEST(NamedParameterJob, ScalesAndFeedsComeFromItsParameters) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    GCodeJob job;
    std::string error;
    ASSERT_TRUE(ReadGCodeFile(kShared + "/linuxcnc/3D_Chips.ngc", job, error)) << error;
    // 100 x 100 x 50 mm block, zero at the centre of its top; a 10 mm ball nose.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const TarskExecRecord& r : job.records) {
        const float p[3] = {r.x, r.y, r.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    EXPECT_NEAR(lo[1], -56.128, 1e-3);
    EXPECT_NEAR(hi[1], 56.128, 1e-3);
    EXPECT_NEAR(lo[2], -30.5, 1e-3);
    EXPECT_NEAR(hi[2], 10.0, 1e-3);
    EXPECT_GT(lo[2], -50.0);
    // "N100G1Z[#<zscale>*-25.372]F[#<fscale>*100]" with fscale 10000, tool T#<toolno> = 1.
    const TarskExecRecord& plunge = job.records[2];
    EXPECT_NEAR(plunge.z, -25.372, 1e-4);
    EXPECT_FLOAT_EQ(plunge.feed, 1e6f);
    EXPECT_EQ(plunge.tool, 1u);
}

} // namespace
