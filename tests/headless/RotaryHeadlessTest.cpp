// kerfo-sim on four-axis jobs: a cylinder given with --stock-cylinder carved
// by grooves, a slot along X and turns both ways against volumes worked out
// by hand; the summary line; the default cylinder of a job that turns A; the
// real four-axis job of shared/gcode played to its end with a closed STL and
// the unrolled height map; the crash check on the cylinder; bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "HeadlessTestSupport.h"

namespace {

const std::string kPocketDb = std::string(KERFO_HEADLESS_DB_DIR) + "/pocket-tools.dat";
const double kPi = std::acos(-1.0);

// T1 is the 6 mm end mill of the pocket job's database. The cylinder
// -54..74 of radius 20 has columns 0.125 wide (128 / 1024), so that the
// cutter's edges at X 7 and 13 fall between columns.
const std::string kCylinder = "-54,74,20";

std::string Job(const std::string& moves) {
    return "G21 G90 G17\nT1 M6\nG0 X10 Y0 Z30 A0\n" + moves + "G0 Z30\nM2\n";
}

struct Case {
    const char* name;
    std::string job;
    double exact;
    double tolerance; // relative
};

// Every edge of a binary STL used once each way: closed and manifold.
bool ClosedStl(const std::string& bytes, std::size_t& triangles) {
    if (bytes.size() < 84)
        return false;
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 80, 4);
    triangles = n;
    if (bytes.size() != 84 + 50ull * n)
        return false;
    using V = std::tuple<float, float, float>;
    std::map<std::pair<V, V>, int> edges;
    for (std::uint32_t t = 0; t < n; ++t) {
        float c[9];
        std::memcpy(c, bytes.data() + 84 + 50ull * t + 12, sizeof c);
        for (int e = 0; e < 3; ++e) {
            const float* a = c + 3 * e;
            const float* b = c + 3 * ((e + 1) % 3);
            ++edges[{V(a[0], a[1], a[2]), V(b[0], b[1], b[2])}];
        }
    }
    for (const auto& e : edges) {
        const auto back = edges.find({e.first.second, e.first.first});
        if (e.second != 1 || back == edges.end() || back->second != 1)
            return false;
    }
    return true;
}

} // namespace

TEST(RotaryHeadless, CylinderCutsMatchTheirVolumes) {
    const double annulus = 6.0 * kPi * (20.0 * 20.0 - 15.0 * 15.0);
    // The circle's segment above Z 15 within |Y| <= 3, all along the cylinder.
    const double slot = 128.0 * (3.0 * std::sqrt(391.0) + 400.0 * std::asin(0.15) - 6.0 * 15.0);
    const Case cases[] = {
        {"groove turned all round", Job("G1 Z15 F300\nG1 A360\n"), annulus, 1e-3},
        {"turned both ways", Job("G1 Z15 F300\nG1 A200\nG1 A-200\n"), annulus, 1e-3},
        {"slot along X at A 30",
         "G21 G90 G17\nT1 M6\nG0 X-60 Y0 Z30 A30\nG1 Z15 F300\nG1 X80\nG0 Z30\nM2\n", slot, 5e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "job.nc", c.job);
        for (const bool equals : {false, true}) {
            std::vector<std::string> args = {dir / "job.nc", "--tools", kPocketDb};
            if (equals) {
                args.push_back("--stock-cylinder=" + kCylinder);
            } else {
                args.push_back("--stock-cylinder");
                args.push_back(kCylinder);
            }
            const RunResult r = RunSim(args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.Value("Stock"), "cylinder X-54..74 radius 20");
            EXPECT_NEAR(r.Volume(), c.exact, c.tolerance * c.exact);
        }
    }
}

TEST(RotaryHeadless, JobThatTurnsAGetsItsOwnCylinder) {
    // No Y at all, as four-axis jobs often are. The feed moves span X 10..30;
    // the highest turning cut is at Z 20: the cylinder is X 7..33 (the 6 mm
    // tool's radius either side) of radius 20, and the groove at Z 18 is cut.
    TempDir dir;
    WriteFile(dir / "job.nc", "G21 G90 G17\nT1 M6\nG0 X10 Z30 A0\nG1 Z20 F300\nG1 X30 A90\n"
                              "G0 Z30\nG0 X20\nG1 Z18\nG1 A450\nG0 Z30\nM2\n");
    const RunResult r = RunSim({dir / "job.nc", "--tools", kPocketDb});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Value("Stock"), "cylinder X7..33 radius 20");
    const double groove = 6.0 * kPi * (20.0 * 20.0 - 18.0 * 18.0);
    // The groove's edges fall within columns 0.123 wide: one either side.
    EXPECT_NEAR(r.Volume(), groove, 0.03 * groove);
}

TEST(RotaryHeadless, RealFourAxisJobPlaysToItsEnd) {
    TempDir dir;
    const RunResult r = RunSim({std::string(KERFO_SHARED_GCODE_DIR) + "/others/ugs-rotation.ngc",
                                "--tools", kPocketDb, "--resolution", "Low", "--stl",
                                dir / "out.stl", "--heightmap", dir / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Value("Records"), "51539");
    EXPECT_EQ(r.Value("Stock"), "cylinder X-3..84 radius 24.9892");
    // The cut stock weighs less than the cylinder and more than nothing.
    const double cylinder = 87.0 * kPi * 24.9892 * 24.9892;
    EXPECT_GT(r.Volume(), 0.05 * cylinder);
    EXPECT_LT(r.Volume(), 0.5 * cylinder);
    std::size_t triangles = 0;
    EXPECT_TRUE(ClosedStl(ReadFile(dir / "out.stl"), triangles));
    EXPECT_GT(triangles, 100000u);
    const Png png = ReadPng(dir / "out.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.text.count("Angle range"), 1u);
    EXPECT_GT(png.height, 500u); // one row per ray round the cylinder
}

TEST(RotaryHeadless, CrashCheckOnTheCylinder) {
    struct Fault {
        const char* job;
        const char* finding;
    } faults[] = {
        {"G21 G90 G17\nT1 M6\nG0 X10 Z30 A0\nG0 X12 A10\nG0 Z15\nG0 Z30\nG0 X14\nM2\n",
         "Rapid into stock at line 5"},
        {"G21 G90 G17\nT1 M6\nG0 X10 Z30 A0\nG1 Z18 F300\nG0 X10 "
         "F0.0000000000000000000000000000000000000000000000000000000000001\nG1 A90\nG0 Z30\nM2\n",
         "Cut with no feed at line 6"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.finding);
        TempDir dir;
        WriteFile(dir / "job.nc", f.job);
        const RunResult r =
            RunSim({dir / "job.nc", "--tools", kPocketDb, "--stock-cylinder", "0,20,20"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(f.finding), std::string::npos) << r.out;
    }
}

TEST(RotaryHeadless, BadCylindersAndMissingToolsAreRefused) {
    struct Bad {
        std::vector<std::string> options;
        int code;
        const char* message;
    } bad[] = {
        {{"--stock-cylinder", "5,5,10"}, 1, "--stock-cylinder: the cylinder is empty"},
        {{"--stock-cylinder", "0,10,-1"}, 1, "--stock-cylinder: the cylinder's radius must be"},
        {{"--stock-cylinder", "0,10,1e9"}, 1, "--stock-cylinder: cylinder values must be finite"},
        {{"--stock-cylinder", "1,2"}, 2, "--stock-cylinder needs three numbers"},
        {{"--stock-cylinder=a,b,c"}, 2, "--stock-cylinder needs three numbers"},
        {{"--stock-cylinder", "0,10,5", "--stock", "0,0,-1,1,1,0"}, 2, "exclude each other"},
        {{"--stock", "0,-20,-1,20,20,0"}, 1, "turns A and is cut from a cylinder"},
    };
    TempDir dir;
    WriteFile(dir / "job.nc", Job("G1 Z15 F300\nG1 A360\n"));
    for (const Bad& b : bad) {
        std::vector<std::string> args = {dir / "job.nc", "--tools", kPocketDb};
        args.insert(args.end(), b.options.begin(), b.options.end());
        const RunResult r = RunSim(args);
        EXPECT_EQ(r.code, b.code) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    // A tool the crib lacks, and a job whose feed moves never leave the axis.
    WriteFile(dir / "t9.nc", "G21 G90\nT9 M6\nG0 X0 Z30 A0\nG1 Z10 F300\nG1 X5 A90\nG0 Z30\nM2\n");
    RunResult r = RunSim({dir / "t9.nc", "--tools", kPocketDb});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the job calls tool number T9, which the tool crib lacks"),
              std::string::npos)
        << r.err;
    // Another rotary axis: refused naming the line.
    WriteFile(dir / "b.nc", "G21 G90\nT1 M6\nG0 X0 Z30 A0\nG1 Z10 B45 F300\nG1 X5\nM2\n");
    r = RunSim({dir / "b.nc", "--tools", kPocketDb});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("b.nc, line 4: the B axis is not supported"), std::string::npos) << r.err;
    WriteFile(dir / "axis.nc", "G21 G90\nT1 M6\nG0 X0 Z0 A0\nG1 X5 Z0 F300\nG1 A90\nG1 X0\nM2\n");
    r = RunSim({dir / "axis.nc", "--tools", kPocketDb});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no cylinder to cut"), std::string::npos) << r.err;
}
