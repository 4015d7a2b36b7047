// kerfo-sim --compare end to end: a slot cut with a 6 mm end mill across a
// block, compared with design models built here (the slot as cut, a shallower
// slot, a pocket the job never cuts, a wall off by a fraction of the tool),
// the summary lines, the JSON report, the deviation map, --strict, and the
// refusals of bad design files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessTestSupport.h"
#include "tests/compare/DesignStlBuilder.h"

namespace {

const std::string kPocketDb = std::string(KERFO_HEADLESS_DB_DIR) + "/pocket-tools.dat";

// A slot 6 wide (X 17..23) and 2 deep right across the block X 0..40, Y 0..20.
const char* const kSlotJob = "G21 G90 G17\n"
                             "T1 M6\n"
                             "G0 Z5\n"
                             "G0 X20 Y-5\n"
                             "G1 Z-2 F200\n"
                             "G1 Y25 F600\n"
                             "G0 Z5\n"
                             "M2\n";
const char* const kStock = "0,0,-10,40,20,0";

// The block with a slot from slotX0 to slotX1, slotDepth deep, and a pocket
// of pocketDepth over X 4..12, Y 4..16 when that is above 0.
std::vector<TestBox> SlottedBlock(double slotX0, double slotX1, double slotDepth,
                                  double pocketDepth = 0.0) {
    // The slot's floor and its right-hand side up to the top.
    std::vector<TestBox> boxes = {{slotX0, 0, -10, slotX1, 20, -slotDepth},
                                  {slotX1, 0, -10, 40, 20, 0}};
    if (pocketDepth <= 0.0) {
        boxes.push_back({0, 0, -10, slotX0, 20, 0});
        return boxes;
    }
    // The left side round the pocket, and the pocket's floor.
    boxes.push_back({0, 0, -10, 4, 20, 0});
    boxes.push_back({12, 0, -10, slotX0, 20, 0});
    boxes.push_back({4, 0, -10, 12, 4, 0});
    boxes.push_back({4, 16, -10, 12, 20, 0});
    boxes.push_back({4, 4, -10, 12, 16, -pocketDepth});
    return boxes;
}

struct Side {
    double max = -1.0;
    double area = -1.0;
    double x = 0, y = 0, z = 0;
};

// Reads "Gouge: max 0.412 mm at X.. Y.. Z..; 12.6 mm^2 beyond the tolerance".
Side ParseSide(const std::string& text) {
    Side s;
    char unit[8] = {};
    if (std::sscanf(text.c_str(), "max %lf %7s at X%lf Y%lf Z%lf; %lf", &s.max, unit, &s.x, &s.y,
                    &s.z, &s.area) == 6)
        return s;
    std::sscanf(text.c_str(), "max %lf %7[^;]; %lf", &s.max, unit, &s.area);
    return s;
}

// The number after key, looking from the position from on; NaN when missing.
double NumberAfter(const std::string& json, const std::string& key, size_t from = 0) {
    const size_t at = json.find(key, from);
    if (at == std::string::npos)
        return std::nan("");
    return std::atof(json.c_str() + at + key.size());
}

class CompareSim : public ::testing::Test {
protected:
    RunResult Run(const std::vector<TestBox>& design, std::vector<std::string> extra = {}) {
        WriteFile(dir_ / "slot.nc", kSlotJob);
        WriteFile(dir_ / "part.stl", BinaryStl(BoxTriangles(design)));
        std::vector<std::string> args = {
            dir_ / "slot.nc", "--tools",        kPocketDb,        "--resolution", "Low",
            "--stock",        kStock,           "--grid-backend", "cpu",          "--no-progress",
            "--compare",      dir_ / "part.stl"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunSim(args);
    }
    TempDir dir_;
};

// The grid step: 40 mm over 1024 pixels.
constexpr double kStep = 40.0 / 1024.0;

TEST_F(CompareSim, DesignsAgainstTheCutSlot) {
    struct Case {
        const char* what;
        std::vector<TestBox> design;
        double gouge, gougeArea; // expected, below 0: at most a pixel or two
        double excess, excessArea;
        double slack; // on the maxima
    };
    const std::vector<Case> cases = {
        {"the slot as cut", SlottedBlock(17, 23, 2), -1, -1, -1, -1, 0},
        {"the slot 0.5 shallower", SlottedBlock(17, 23, 1.5), 0.5, 6 * 20, -1, -1, 0.01},
        {"a pocket 3 deep never cut", SlottedBlock(17, 23, 2, 3), -1, -1, 3.0, 8 * 12, 0.01},
        {"a wall 0.6 farther in", SlottedBlock(17.6, 23, 2), 0.6, 0.6 * 20, -1, -1, 2 * kStep},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.design);
        ASSERT_EQ(r.code, 0) << c.what << "\n" << r.err << r.out;
        const Side gouge = ParseSide(r.Value("Gouge"));
        const Side excess = ParseSide(r.Value("Excess"));
        const double tol = std::atof(r.Value("Tolerance").c_str());
        EXPECT_DOUBLE_EQ(tol, 0.05) << c.what;
        // Areas are within a band of pixels around the edges of what differs.
        const double band = 2 * kStep * 2 * (20 + 12);
        if (c.gouge < 0) {
            EXPECT_LE(gouge.max, 2 * kStep + 1e-3) << c.what << ": " << r.Value("Gouge");
            EXPECT_LE(gouge.area, 0.5) << c.what;
        } else {
            EXPECT_NEAR(gouge.max, c.gouge, c.slack) << c.what << ": " << r.Value("Gouge");
            EXPECT_NEAR(gouge.area, c.gougeArea, band) << c.what;
        }
        if (c.excess < 0) {
            EXPECT_LE(excess.max, 2 * kStep + 1e-3) << c.what << ": " << r.Value("Excess");
            EXPECT_LE(excess.area, 0.5) << c.what;
        } else {
            EXPECT_NEAR(excess.max, c.excess, c.slack) << c.what << ": " << r.Value("Excess");
            EXPECT_NEAR(excess.area, c.excessArea, band) << c.what;
            // The pocket's middle, on the stock's top.
            EXPECT_NEAR(excess.x, 8.0, 4.0) << c.what;
            EXPECT_NEAR(excess.z, 0.0, 1e-3) << c.what;
        }
    }
}

TEST_F(CompareSim, ReportMapAndStrict) {
    const RunResult r =
        Run(SlottedBlock(17, 23, 1.5, 3), {"--report", dir_ / "report.json", "--deviation-map",
                                           dir_ / "map.png", "--tolerance", "0.1", "--strict"});
    // A gouge beyond the tolerance fails a strict run, after the outputs.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(r.Value("Tolerance"), "0.1 mm");
    const std::string json = ReadFile(dir_ / "report.json");
    for (const char* key : {"\"compare\": {", "\"design\": \"part.stl\"", "\"tolerance\": 0.1",
                            "\"maxGougePosition\": [", "\"maxExcessPosition\": [", "\"places\": [",
                            "\"groups\": ["})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
    EXPECT_NEAR(NumberAfter(json, "\"maxGouge\": "), 0.5, 0.01) << json;
    EXPECT_NEAR(NumberAfter(json, "\"maxExcess\": "), 3.0, 0.01) << json;
    EXPECT_NEAR(NumberAfter(json, "\"gougeArea\": "), 120.0, 10.0) << json;
    EXPECT_NEAR(NumberAfter(json, "\"excessArea\": "), 96.0, 10.0) << json;
    // The worst place first: the pocket's excess, then the slot's gouge.
    const size_t excessPlace = json.find("{\"kind\": \"excess\"");
    const size_t gougePlace = json.find("{\"kind\": \"gouge\"");
    ASSERT_NE(excessPlace, std::string::npos) << json;
    ASSERT_NE(gougePlace, std::string::npos) << json;
    EXPECT_LT(excessPlace, gougePlace);
    EXPECT_NEAR(NumberAfter(json, "\"amount\": ", excessPlace), 3.0, 0.01);
    EXPECT_NEAR(NumberAfter(json, "\"amount\": ", gougePlace), 0.5, 0.01);
    // Braces balance: the object closes where the file ends.
    int depth = 0;
    for (char ch : json)
        depth += ch == '{' || ch == '[' ? 1 : ch == '}' || ch == ']' ? -1 : 0;
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");

    const std::string png = ReadFile(dir_ / "map.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // As designed: --strict passes.
    const RunResult clean = Run(SlottedBlock(17, 23, 2), {"--strict"});
    EXPECT_EQ(clean.code, 0) << clean.err << clean.out;
}

TEST_F(CompareSim, BadDesignsAreRefusedBeforeTheRunWithNothingLeftBehind) {
    WriteFile(dir_ / "slot.nc", kSlotJob);
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    const std::string good = BinaryStl(BoxTriangles(SlottedBlock(17, 23, 2)));
    const std::vector<Case> cases = {
        {"empty", "", "the file is empty"},
        {"truncated", good.substr(0, good.size() / 2), "announces"},
        {"garbage", std::string(3000, 'x'), "not an STL file"},
        {"elsewhere", BinaryStl(BoxTriangles({{100, 100, -5, 110, 110, 0}})),
         "does not lie over the stock"},
    };
    for (const Case& c : cases) {
        WriteFile(dir_ / "bad.stl", c.bytes);
        const RunResult r =
            RunSim({dir_ / "slot.nc", "--tools", kPocketDb, "--resolution", "Low", "--stock",
                    kStock, "--grid-backend", "cpu", "--compare", dir_ / "bad.stl",
                    "--deviation-map", dir_ / "map.png", "--report", dir_ / "r.json"});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find("bad.stl"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        const auto entries = dir_.Entries();
        EXPECT_EQ(entries.size(), 2u) << c.what; // slot.nc and bad.stl only
    }
    const RunResult noCompare = RunSim({dir_ / "slot.nc", "--tolerance", "0.1"});
    EXPECT_EQ(noCompare.code, 2);
    EXPECT_NE(noCompare.err.find("--tolerance needs --compare"), std::string::npos);
}

} // namespace
