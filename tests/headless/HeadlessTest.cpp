// kerfo-sim end to end: small jobs of known geometry played to their end,
// the removed volume against the exact one, the height-map PNG and the STL
// read back and checked at known points, tool changes and "what if" tools,
// and every way the command refuses (with nothing left behind).
#include <gtest/gtest.h>

#include "tests/support/SharedJobs.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sim/headless/HeadlessSim.h"
#include "sim/headless/HeightMapPng.h"
#include "sim/headless/SafeOutput.h"
#include "tests/engine/EngineTestSupport.h"
#include "HeadlessTestSupport.h"
#include "tools/ToolDatabase.h"

namespace {

constexpr double kPi = 3.141592653589793;

const std::string kDataDir = KERFO_HEADLESS_DATA_DIR;
const std::string kDbDir = KERFO_HEADLESS_DB_DIR;
const std::string kPocketDb = kDbDir + "/pocket-tools.dat";

// ---- STL reader --------------------------------------------------------------

struct Triangle {
    float n[3];
    float v[3][3];
};

struct Stl {
    std::string header;
    std::uint32_t count = 0;
    size_t fileSize = 0;
    std::vector<Triangle> triangles;
};

Stl ReadStl(const std::string& path) {
    Stl s;
    const std::string bytes = ReadFile(path);
    s.fileSize = bytes.size();
    if (bytes.size() < 84)
        return s;
    s.header = bytes.substr(0, 80);
    std::memcpy(&s.count, bytes.data() + 80, 4);
    for (size_t off = 84; off + 50 <= bytes.size(); off += 50) {
        Triangle t;
        std::memcpy(&t, bytes.data() + off, 48);
        s.triangles.push_back(t);
    }
    return s;
}

// Whether (x, y) lies inside the triangle's projection on the XY plane (the
// vertical line through it meets the triangle), and at which Z.
bool VerticalHit(const Triangle& t, double x, double y, double& z) {
    const double x0 = t.v[0][0], y0 = t.v[0][1], x1 = t.v[1][0], y1 = t.v[1][1];
    const double x2 = t.v[2][0], y2 = t.v[2][1];
    const double d = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    if (std::fabs(d) < 1e-12)
        return false;
    const double a = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / d;
    const double b = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / d;
    const double c = 1.0 - a - b;
    if (a < 0 || b < 0 || c < 0)
        return false;
    z = a * t.v[0][2] + b * t.v[1][2] + c * t.v[2][2];
    return true;
}

// Heights where the vertical line through (x, y) meets the solid, lowest first.
std::vector<double> VerticalHits(const Stl& s, double x, double y) {
    std::vector<double> zs;
    for (const Triangle& t : s.triangles) {
        double z;
        if (VerticalHit(t, x, y, z))
            zs.push_back(z);
    }
    std::sort(zs.begin(), zs.end());
    return zs;
}

// Edges that do not have exactly one triangle going each way (corners
// welded at 1e-4).
size_t StlBadEdges(const Stl& stl) {
    std::map<std::array<long long, 6>, std::array<int, 2>> uses;
    for (const Triangle& t : stl.triangles)
        for (int i = 0; i < 3; ++i) {
            std::array<long long, 3> p, q;
            for (int k = 0; k < 3; ++k) {
                p[k] = std::llround(t.v[i][k] * 1e4);
                q[k] = std::llround(t.v[(i + 1) % 3][k] * 1e4);
            }
            const bool forward = p < q;
            std::array<long long, 6> key;
            std::copy(forward ? p.begin() : q.begin(), forward ? p.end() : q.end(), key.begin());
            std::copy(forward ? q.begin() : p.begin(), forward ? q.end() : p.end(),
                      key.begin() + 3);
            ++uses[key][forward ? 0 : 1];
        }
    size_t bad = 0;
    for (const auto& u : uses)
        bad += u.second[0] != 1 || u.second[1] != 1;
    return bad;
}

double StlVolume(const Stl& stl) {
    double v = 0.0;
    for (const Triangle& t : stl.triangles) {
        const float* a = t.v[0];
        const float* b = t.v[1];
        const float* c = t.v[2];
        v += (static_cast<double>(a[0]) * (b[1] * c[2] - b[2] * c[1]) -
              a[1] * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
              a[2] * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0])) /
             6.0;
    }
    return v;
}

// ---- the pocket job --------------------------------------------------------
//
// tests/headless/data/pocket.nc: a stock of X -10..45, Y -10..20, Z -2..0 (the
// job's extents, given with --stock; the bottom is 0.9999 of the deepest point,
// -1.9998, as the fitted stock's would be); a 20 x 10 pocket 2 deep
// whose corners have the cutter's radius, which goes through the stock, and a
// slot from Y 0 to 10 at X 30, 1 deep; both with the 6 mm end mill T1.

constexpr double kBottom = -1.9998;

// A rectangle w x h grown by r all round: its area.
double RoundedArea(double w, double h, double r) {
    return w * h + 2 * (w + h) * r + kPi * r * r;
}

// The pocket's tool path covers the rectangle X 3..17, Y 3..7; the slot's the
// segment X 30, Y 0..10.
double PocketJobVolume(double radius) {
    return RoundedArea(14, 4, radius) * -kBottom + RoundedArea(0, 10, radius) * 1.0;
}

class PocketJob : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        result_ =
            new RunResult(RunSim({kDataDir + "/pocket.nc", "--tools", kPocketDb, "--resolution",
                                  "Low", "--stock", "-10,-10,-1.9998,45,20,0", "--stl",
                                  *dir_ / "pocket.stl", "--heightmap", *dir_ / "pocket.png"}));
    }
    static void TearDownTestSuite() {
        delete result_;
        delete dir_;
        result_ = nullptr;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static RunResult* result_;
};
TempDir* PocketJob::dir_ = nullptr;
RunResult* PocketJob::result_ = nullptr;

TEST_F(PocketJob, SummaryStartsWithTheOverlaysJobLines) {
    ASSERT_EQ(result_->code, 0) << result_->err;
    // Standard error is no terminal here: no progress bar, nothing at all.
    EXPECT_EQ(result_->err, "");
    const std::vector<std::string> expected = {
        // Moves after the first record: rapids 14.142 + 62.650 + 45.310 + 7 +
        // 27.893 + 6 + 31.623, plunges 7 and 6, cuts 68 and 10.
        "Linear units: 285.62 mm (length of the tool path: every move, rapids included)",
        // Rapids at 5000 mm/min, plunges at 200, cuts at 600: 14.03 s.
        "Cut Time: Days:0, hours: 00, mins: 00, secs: 14",
        "Extents: (mm, the tool path's box)",
        "Xmin: -10.000 Ymin: -10.000 Zmin: -2.000",
        "Xmax: 45.000 Ymax: 20.000 Zmax: 5.000",
        "Total Lines: 19 (points of the drawn tool path)",
    };
    ASSERT_GE(result_->lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result_->lines[i], expected[i]);
    EXPECT_EQ(result_->Value("Records"), "19");
    EXPECT_EQ(result_->Value("Tools used"), "T1 \"EndMill 6mm\" (EndMill, diameter 6 mm)");
    EXPECT_GT(std::atoll(result_->Value("Steps").c_str()), 5000);
    EXPECT_FALSE(result_->Value("Wall time").empty());
    EXPECT_NE(result_->Value("Removed volume").find(" mm^3"), std::string::npos);
}

TEST_F(PocketJob, RemovedVolumeIsWithinOnePercentOfTheExactOne) {
    ASSERT_EQ(result_->code, 0) << result_->err;
    const double exact = PocketJobVolume(3.0); // 472.78 mm^3
    EXPECT_NEAR(result_->Volume(), exact, exact * 0.01);
}

TEST_F(PocketJob, HeightMapShowsThePocketAndTheSlot) {
    ASSERT_EQ(result_->code, 0) << result_->err;
    const Png png = ReadPng(*dir_ / "pocket.png");
    ASSERT_TRUE(png.ok);
    // Low: 1024 grid cells along the longer side (55 mm); 30 / 55 of it across.
    EXPECT_EQ(png.width, 1024u);
    EXPECT_EQ(png.height, 558u);
    EXPECT_EQ(png.bitDepth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(png.text.count("Z mapping"), 1u);
    EXPECT_NE(png.text.at("Z mapping").find("0 = Z -1.999800 mm (stock bottom)"),
              std::string::npos);
    EXPECT_NE(png.text.at("Z mapping").find("65535 = Z 0 mm (stock top)"), std::string::npos);
    EXPECT_EQ(png.text.at("X range"), "-10.000000 .. 45.000000 mm");
    EXPECT_EQ(png.text.at("Y range"), "-10.000000 .. 20.000000 mm");

    auto grey = [&](double x, double y) {
        const unsigned px = static_cast<unsigned>((x + 10.0) / 55.0 * png.width);
        const unsigned py = static_cast<unsigned>((20.0 - y) / 30.0 * png.height);
        return static_cast<int>(png.At(px, py));
    };
    struct Spot {
        const char* what;
        double x, y;
        int grey;
        int tolerance;
    };
    const Spot spots[] = {
        {"pocket centre", 10, 5, 0, 0},
        {"pocket, near its left wall", 0.3, 5, 0, 0},
        {"pocket, near its top right corner", 18.5, 8.5, 0, 0},
        {"outside the rounded corner", 0.4, 0.4, 65535, 0},
        {"slot, 1 deep of 1.9998", 30, 5, 32768, 40},
        {"slot's round end", 30, -2.5, 32768, 40},
        {"between pocket and slot", 23.5, 5, 65535, 0},
        {"far corner", 44, 19, 65535, 0},
        {"near corner", -9.5, -9.5, 65535, 0},
    };
    for (const Spot& s : spots)
        EXPECT_NEAR(grey(s.x, s.y), s.grey, s.tolerance) << s.what;
}

TEST_F(PocketJob, StlIsTheStockWithAHoleAndABlindSlot) {
    ASSERT_EQ(result_->code, 0) << result_->err;
    const Stl stl = ReadStl(*dir_ / "pocket.stl");
    ASSERT_GT(stl.count, 0u);
    EXPECT_EQ(stl.fileSize, 84 + 50 * static_cast<size_t>(stl.count));
    EXPECT_EQ(stl.triangles.size(), stl.count);
    EXPECT_NE(stl.header.rfind("solid", 0), 0u) << "a binary STL must not look like a text one";

    double up = 0, down = 0; // projected areas of the upward and downward faces
    for (const Triangle& t : stl.triangles) {
        const double len = std::sqrt(t.n[0] * t.n[0] + t.n[1] * t.n[1] + t.n[2] * t.n[2]);
        ASSERT_NEAR(len, 1.0, 1e-4);
        for (const auto& v : t.v) {
            ASSERT_GE(v[0], -10.0001f);
            ASSERT_LE(v[0], 45.0001f);
            ASSERT_GE(v[1], -10.0001f);
            ASSERT_LE(v[1], 20.0001f);
            ASSERT_GE(v[2], static_cast<float>(kBottom) - 1e-4f);
            ASSERT_LE(v[2], 1e-4f);
        }
        const double area = 0.5 * ((t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                                   (t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]));
        // Each face runs counter-clockwise seen from outside.
        if (t.n[2] > 1e-6)
            up += area;
        else if (t.n[2] < -1e-6)
            down -= area;
    }
    // The top (slopes into the cuts included) and the bottom under it cover
    // the same ground: the stock less the hole of the pocket.
    const double solid = 55.0 * 30.0 - RoundedArea(14, 4, 3.0);
    EXPECT_NEAR(up, down, 1e-3);
    EXPECT_NEAR(down, solid, solid * 0.01);

    // Closed: every edge is shared by an even number of triangles (walls and
    // bottom close the top; the top and bottom meet along the hole's rim).
    std::map<std::array<long long, 6>, int> edges;
    auto key = [](const float* p, const float* q) {
        std::array<long long, 6> k;
        for (int i = 0; i < 3; ++i) {
            k[i] = std::llround(p[i] * 1e4);
            k[i + 3] = std::llround(q[i] * 1e4);
        }
        if (std::lexicographical_compare(k.begin() + 3, k.end(), k.begin(), k.begin() + 3))
            std::rotate(k.begin(), k.begin() + 3, k.end());
        return k;
    };
    for (const Triangle& t : stl.triangles)
        for (int i = 0; i < 3; ++i)
            ++edges[key(t.v[i], t.v[(i + 1) % 3])];
    int open = 0;
    for (const auto& e : edges)
        open += e.second % 2;
    EXPECT_EQ(open, 0);
    // Manifold with outward normals: every edge has exactly one triangle
    // going each way; the solid holds the stock less what was removed.
    EXPECT_EQ(StlBadEdges(stl), 0u);
    const double grid = 55.0 * 30.0 * -kBottom - result_->Volume();
    EXPECT_NEAR(StlVolume(stl), grid, grid * 0.01);
    EXPECT_NE(result_->Value("STL").find("triangles, within"), std::string::npos);

    // The pocket goes through: nothing above or below its middle.
    EXPECT_TRUE(VerticalHits(stl, 10.01, 5.01).empty());
    EXPECT_TRUE(VerticalHits(stl, 1.01, 5.01).empty());
    // The slot has a floor at Z -1 and the bottom under it.
    const std::vector<double> slot = VerticalHits(stl, 30.01, 5.01);
    ASSERT_GE(slot.size(), 2u);
    EXPECT_NEAR(slot.front(), kBottom, 1e-3);
    EXPECT_NEAR(slot.back(), -1.0, 0.01);
    // Uncut stock: top at 0, bottom at the stock bottom.
    const std::vector<double> whole = VerticalHits(stl, 40.01, 15.01);
    ASSERT_GE(whole.size(), 2u);
    EXPECT_NEAR(whole.front(), kBottom, 1e-3);
    EXPECT_NEAR(whole.back(), 0.0, 1e-4);
}

// ---- other jobs written here -----------------------------------------------

// Two slots: 20 long with the 6 mm end mill T1 through the stock, then 40 long
// with the 10 mm end mill T3, 1 deep.
const char* const kToolChangeJob = "G21 G90 G17\n"
                                   "T1 M6\n"
                                   "G0 Z5\n"
                                   "G0 X-20 Y-20\n"
                                   "G0 X60 Y30\n"
                                   "G0 X0 Y0\n"
                                   "G1 Z-2 F300\n"
                                   "G1 X20 F600\n"
                                   "G0 Z5\n"
                                   "T3 M6\n"
                                   "G0 X0 Y15\n"
                                   "G1 Z-1 F300\n"
                                   "G1 X40 F600\n"
                                   "G0 Z5\n"
                                   "M2\n";

// An inch job: a slot 1 inch long and 0.1 deep with the 1/4 inch end mill T2.
const char* const kInchJob = "G20 G90 G17\n"
                             "T2 M6\n"
                             "G0 Z0.2\n"
                             "G0 X-0.5 Y-0.5\n"
                             "G0 X1.5 Y1\n"
                             "G0 X0 Y0.25\n"
                             "G1 Z-0.1 F10\n"
                             "G1 X1 F20\n"
                             "G0 Z0.2\n"
                             "M2\n";

struct VolumeCase {
    const char* name;
    const char* job; // null: pocket.nc
    std::vector<std::string> options;
    double exact;
    const char* unit;
    const char* tools;
};

TEST(HeadlessVolume, ExactVolumesOfToolChangesWhatIfAndInchJobs) {
    const double inchBottom = -0.09999;
    const VolumeCase cases[] = {
        {"pocket job with the 10 mm end mill instead",
         nullptr,
         {"--what-if", "3"},
         PocketJobVolume(5.0),
         "mm^3",
         "T3 \"EndMill 10mm\" (EndMill, diameter 10 mm) (what if)"},
        {"tool change from T1 to T3",
         kToolChangeJob,
         {},
         RoundedArea(20, 0, 3.0) * 1.9998 + RoundedArea(40, 0, 5.0) * 1.0,
         "mm^3",
         "T1 \"EndMill 6mm\" (EndMill, diameter 6 mm), T3 \"EndMill 10mm\" (EndMill, diameter 10 "
         "mm)"},
        {"inch job, inch tool",
         kInchJob,
         {},
         RoundedArea(1, 0, 0.125) * -inchBottom,
         "in^3",
         "T2 \"EndMill 1/4in\" (EndMill, diameter 0.25 in)"},
        {"inch job cut with the 6 mm tool",
         kInchJob,
         {"--what-if", "1"},
         RoundedArea(1, 0, 3.0 / 25.4) * -inchBottom,
         "in^3",
         "T1 \"EndMill 6mm\" (EndMill, diameter 6 mm) (what if)"},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string job = kDataDir + "/pocket.nc";
        if (c.job) {
            job = dir / "job.nc";
            WriteFile(job, c.job);
        }
        std::vector<std::string> args = {job, "--tools", kPocketDb, "--resolution", "Low"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunSim(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(r.Volume(), c.exact, c.exact * 0.01);
        EXPECT_NE(r.Value("Removed volume").find(c.unit), std::string::npos);
        EXPECT_EQ(r.Value("Tools used"), c.tools);
    }
}

TEST(HeadlessWarnings, TheHostsWarningsAboutTheJobAreInTheSummary) {
    TempDir dir;
    const std::string job = dir / "job.nc";
    WriteFile(job, "T1 M6\nG90 G0 X0 Y0 Z5\nM31\nG1 Z-1 F200\nX20\nY10\nX0\nG0 Z5\nM30\n");
    const RunResult r = RunSim({job, "--tools", kPocketDb, "--resolution", "Low"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> warnings;
    for (const std::string& line : r.lines)
        if (line.rfind("Warning: ", 0) == 0)
            warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("Warning: job.nc, line 3: M31 is not known to the reader", 0), 0u);
    EXPECT_EQ(warnings[1], "Warning: job.nc: the job declares neither G20 (inch) nor G21 (mm); "
                           "its numbers are read as millimetres");
}

// ---- refusals --------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::vector<std::string> args; // $D is the case's temporary folder
    int code;
    const char* message; // part of the message on standard error
};

TEST(HeadlessErrors, ClearMessageNonZeroExitNothingLeftBehind) {
    const std::string pocket = kDataDir + "/pocket.nc";
    const ErrorCase cases[] = {
        {"no job", {}, 2, "no job given"},
        {"unknown resolution", {pocket, "--resolution", "Ultra"}, 2, "unknown resolution 'Ultra'"},
        {"what-if not a number", {pocket, "--what-if", "T3"}, 2, "--what-if needs a tool number"},
        {"unknown option", {pocket, "--fast"}, 2, "unknown option --fast"},
        {"job missing", {"$D/none.nc", "--tools", kPocketDb, "--stl", "$D/out.stl"}, 1, "none.nc"},
        {"job is garbage",
         {"$D/garbage.nc", "--tools", kPocketDb, "--heightmap", "$D/out.png"},
         1,
         "garbage.nc"},
        {"job with no motion",
         {"$D/still.nc", "--tools", kPocketDb, "--stl", "$D/out.stl"},
         1,
         "File Rejected ..no motion found.."},
        {"database missing",
         {pocket, "--tools", "$D/none.dat", "--stl", "$D/out.stl"},
         1,
         "cannot read tool database $D/none.dat"},
        {"database is a folder", {pocket, "--tools", "$D"}, 1, "it is a folder"},
        {"database empty", {pocket, "--tools", "$D/empty.dat"}, 1, "no complete tool record"},
        {"database garbage", {pocket, "--tools", "$D/garbage.dat"}, 1, "damaged"},
        {"database with a huge count", {pocket, "--tools", "$D/huge.dat"}, 1, "damaged"},
        {"database without the job's tools",
         {pocket, "--tools", "$D/other.dat"},
         1,
         "the job calls tool number T1, which the tool crib lacks"},
        {"job calls tools the crib lacks",
         {"$D/missing.nc", "--tools", kPocketDb, "--stl", "$D/out.stl"},
         1,
         "tool numbers T7, T9, which the tool crib lacks"},
        {"what-if tool missing",
         {pocket, "--tools", kPocketDb, "--what-if", "4"},
         1,
         "the tool crib has no tool number T4 for --what-if"},
        {"output folder missing",
         {pocket, "--tools", kPocketDb, "--stl", "$D/no/out.stl"},
         1,
         "cannot write into $D/no/"},
        {"output is a folder",
         {pocket, "--tools", kPocketDb, "--heightmap", "$D/sub"},
         1,
         "cannot write $D/sub: it is a folder"},
        {"output is the job",
         {"$D/missing.nc", "--tools", kPocketDb, "--stl", "$D/missing.nc"},
         2,
         "--stl $D/missing.nc is the job $D/missing.nc itself"},
        {"output is the job through a link",
         {"$D/missing.nc", "--tools", kPocketDb, "--report", "$D/alias.nc"},
         2,
         "is the job $D/missing.nc itself"},
        {"output is the tool database",
         {pocket, "--tools", "$D/other.dat", "--heightmap", "$D/other.dat"},
         2,
         "--heightmap $D/other.dat is the tool file"},
        {"two outputs, one file",
         {pocket, "--tools", kPocketDb, "--stl", "$D/x.out", "--report", "$D/./x.out"},
         2,
         "are the same file"},
        {"read-only output",
         {pocket, "--tools", kPocketDb, "--stl", "$D/ro.stl"},
         1,
         "cannot write $D/ro.stl: it is read-only"},
        {"stock of three numbers", {pocket, "--stock", "1,2,3"}, 2, "--stock needs six numbers"},
        {"stock with a word", {pocket, "--stock=0,0,-5,10,10,zero"}, 2, "--stock needs six"},
        {"stock with a trailing comma", {pocket, "--stock=0,0,-5,10,10,0,"}, 2, "--stock needs"},
        {"stock with no value", {pocket, "--stock"}, 2, "--stock needs six numbers"},
        {"stock of no width",
         {pocket, "--tools", kPocketDb, "--stock", "10,0,-5,10,10,0"},
         1,
         "stock box is empty"},
        {"stock upside down",
         {pocket, "--tools", kPocketDb, "--stock", "0,0,0,10,10,-5"},
         1,
         "stock box is empty"},
        {"stock not a number",
         {pocket, "--tools", kPocketDb, "--stock", "0,0,nan,10,10,0"},
         1,
         "finite"},
        {"stock beyond any machine",
         {pocket, "--tools", kPocketDb, "--stock", "0,0,-5,1e308,10,0"},
         1,
         "finite"},
        {"stock above its top",
         {pocket, "--tools", kPocketDb, "--stock", "0,0,1,10,10,2"},
         1,
         "ZMIN must be below 0"},
        {"unknown grid backend", {pocket, "--grid-backend", "gpu"}, 2, "--grid-backend needs gl"},
        {"negative STL tolerance", {pocket, "--stl-tolerance", "-0.1"}, 2, "--stl-tolerance needs"},
        {"STL tolerance a word", {pocket, "--stl-tolerance=fine"}, 2, "--stl-tolerance needs"},
        {"STL tolerance missing", {pocket, "--stl-tolerance"}, 2, "--stl-tolerance needs"},
    };
    const std::string pocketDb = ReadFile(kPocketDb);
    ASSERT_GT(pocketDb.size(), 4u);
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string d = dir.path();
        WriteFile(d + "/garbage.nc", std::string("\x7f\x45LF\x02\x01\x01\0\0\0\xff\xfe", 12));
        WriteFile(d + "/still.nc", "G21 G90\nM30\n");
        WriteFile(d + "/missing.nc", "G21 G90\nT8 M6\nG0 Z5\nG0 X10 Y10\nT1 M6\nG1 Z-1 F100\n"
                                     "G1 X20\nT9 M6\nG1 Y20\nT7 M6\nG1 X10\nG0 Z5\n");
        WriteFile(d + "/empty.dat", "");
        WriteFile(d + "/garbage.dat", std::string(300, '\xA5'));
        // A count of two billion tools over the first tool's bytes.
        WriteFile(d + "/huge.dat", std::string("\xff\xff\xff\x7f", 4) + pocketDb.substr(4, 40));
        {
            // The pocket database without T1.
            std::vector<CToolClass> crib;
            ASSERT_EQ(loadToolDatabase(kPocketDb, crib), ToolFileResult::Loaded);
            crib.erase(crib.begin());
            std::ofstream out(d + "/other.dat", std::ios::binary);
            writeToolDatabase(out, crib);
        }
        ::mkdir((d + "/sub").c_str(), 0755);
        ASSERT_EQ(::symlink("missing.nc", (d + "/alias.nc").c_str()), 0);
        WriteFile(d + "/ro.stl", "kept");
        ::chmod((d + "/ro.stl").c_str(), 0444);
        const std::vector<std::string> before = dir.Entries();

        std::vector<std::string> args;
        for (std::string a : c.args) {
            for (size_t at; (at = a.find("$D")) != std::string::npos;)
                a.replace(at, 2, d);
            args.push_back(a);
        }
        std::string message = c.message;
        for (size_t at; (at = message.find("$D")) != std::string::npos;)
            message.replace(at, 2, d);

        const RunResult r = RunSim(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("kerfo-sim: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty() || c.code == 2) << r.out;
        // No output and no temporary file left in the folder.
        std::vector<std::string> after = dir.Entries();
        std::sort(after.begin(), after.end());
        std::vector<std::string> sortedBefore = before;
        std::sort(sortedBefore.begin(), sortedBefore.end());
        EXPECT_EQ(after, sortedBefore);
        EXPECT_EQ(ReadFile(d + "/ro.stl"), "kept");
        EXPECT_EQ(ReadFile(d + "/missing.nc").substr(0, 8), "G21 G90\n");
    }
}

// ---- the first run ---------------------------------------------------------

// A job that never names a tool cuts with the crib's first tool, told in one
// warning line that names it and the way to choose another; --what-if
// chooses another without the warning.
TEST(HeadlessFirstRun, AJobWithoutAToolWordCutsWithTheCribsFirstTool) {
    TempDir dir;
    WriteFile(dir / "plain.nc", "G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F100\nG1 X20 F600\n"
                                "G1 Y10\nG0 Z5\nM2\n");
    const RunResult r = RunSim({dir / "plain.nc", "--tools", kPocketDb, "--resolution", "Low"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("kerfo-sim: warning: the job cuts before it names a tool"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("T1 \"EndMill 6mm\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--what-if N"), std::string::npos) << r.err;
    EXPECT_NE(r.Value("Tools used").find("T1 \"EndMill 6mm\""), std::string::npos)
        << r.Value("Tools used");
    // The stock is the job's box X 0..20, Y 0..10 widened by the stand-in's
    // radius: the whole 6 mm L-shaped slot, 1 deep, lies on it (two capsules
    // less what they share at the bend).
    const double pi = 3.141592653589793;
    EXPECT_NEAR(r.Volume(), (20 * 6 + 9 * pi) + (10 * 6 + 9 * pi) - (9 * pi + 9 - 9 * pi / 4), 4.0);

    const RunResult chosen =
        RunSim({dir / "plain.nc", "--tools", kPocketDb, "--resolution", "Low", "--what-if", "1"});
    ASSERT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_EQ(chosen.err, "");
    EXPECT_NEAR(chosen.Volume(), r.Volume(), 1e-6);

    // An explicit T word the crib lacks is still refused, with the cure.
    WriteFile(dir / "named.nc", "G21 G90\nT9 M6\nG0 Z5\nG1 Z-1 F100\nG1 X20 F600\nG1 Y10\n");
    const RunResult named = RunSim({dir / "named.nc", "--tools", kPocketDb});
    EXPECT_EQ(named.code, 1);
    EXPECT_NE(named.err.find("tool number T9, which the tool crib lacks"), std::string::npos)
        << named.err;
    EXPECT_NE(named.err.find("--what-if N"), std::string::npos) << named.err;
}

// --tools takes the text tool table as well as the database, by content.
TEST(HeadlessFirstRun, TheTextToolTableIsReadLikeTheDatabase) {
    TempDir dir;
    // A table under a database's name.
    WriteFile(dir / "table.dat", ReadFile(kDataDir + "/pocket-tools.txt"));
    const std::string pocket = kDataDir + "/pocket.nc";
    const RunResult table = RunSim({pocket, "--tools", dir / "table.dat", "--resolution", "Low"});
    const RunResult db = RunSim({pocket, "--tools", kPocketDb, "--resolution", "Low"});
    ASSERT_EQ(table.code, 0) << table.err;
    ASSERT_EQ(db.code, 0) << db.err;
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(table.Value("Tools used"), db.Value("Tools used"));
    EXPECT_NEAR(table.Volume(), db.Volume(), 1e-6);
    // A table with no complete tool is told as such.
    WriteFile(dir / "empty.txt", "0\r\n");
    const RunResult empty = RunSim({pocket, "--tools", dir / "empty.txt"});
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("tool table " + dir / "empty.txt" + " holds no complete tool"),
              std::string::npos)
        << empty.err;
}

// ---- outputs never destroy a file -----------------------------------------

const std::string kSmallJob = "G21 G90\nT1 M6\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F100\nG1 X20 F600\n"
                              "G1 Y10\nG0 Z5\nM2\n";

TEST(HeadlessOutputs, ALinkedOutputReplacesItsTargetAndStaysALink) {
    TempDir dir;
    WriteFile(dir / "job.nc", kSmallJob);
    WriteFile(dir / "target.json", "old");
    ASSERT_EQ(::symlink("target.json", (dir / "link.json").c_str()), 0);
    const RunResult r = RunSim({dir / "job.nc", "--tools", kPocketDb, "--resolution", "Low",
                                "--report", dir / "link.json"});
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat((dir / "link.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "target.json").rfind("{\n  \"job\": \"job.nc\"", 0), 0u);
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"job.nc", "link.json", "target.json"}));
}

// A FIFO is streamed into, and an output on standard output moves the
// summary to standard error.
TEST(HeadlessOutputs, StreamsAreWrittenStraightInto) {
    TempDir dir;
    WriteFile(dir / "job.nc", kSmallJob);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The reader: a shell that copies the FIFO into a file.
    const std::string copy = "cat " + Quote(dir / "fifo") + " > " + Quote(dir / "got.json") + " &";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const RunResult r = RunSim({dir / "job.nc", "--tools", kPocketDb, "--resolution", "Low",
                                "--report", dir / "fifo", "--stl", "/dev/stdout"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The STL is standard output, whole; the summary went to standard error.
    ASSERT_GE(r.out.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, r.out.data() + 80, 4);
    EXPECT_EQ(r.out.size(), 84u + 50u * count);
    EXPECT_NE(r.err.find("Removed volume: "), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The copy ends when the writer closes; wait for it with a generous limit.
    for (int i = 0; i < 600 && ReadFile(dir / "got.json").find("\"totals\"") == std::string::npos;
         ++i)
        ::usleep(50 * 1000);
    EXPECT_NE(ReadFile(dir / "got.json").find("\"totals\""), std::string::npos);
    // Should the run not have opened the FIFO, this lets the copy end.
    const int unblock = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0)
        ::close(unblock);

    const RunResult dash =
        RunSim({dir / "job.nc", "--tools", kPocketDb, "--resolution", "Low", "--report", "-"});
    ASSERT_EQ(dash.code, 0) << dash.err;
    EXPECT_EQ(dash.out.rfind("{\n  \"job\": ", 0), 0u) << dash.out;
    EXPECT_NE(dash.err.find("Findings:"), std::string::npos) << dash.err;
}

// kerfo-sim writing into a pipe whose reader is gone: SIGPIPE ends it like
// SIGTERM, with no temporary file left and the earlier output kept.
TEST(HeadlessOutputs, AClosedPipeLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFile(dir / "job.nc", kSmallJob);
    WriteFile(dir / "out.stl", "earlier");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]); // no reader: the first write raises SIGPIPE
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[1]);
        std::freopen("/dev/null", "w", stderr);
        ::execl(KERFO_SIM_PROGRAM, KERFO_SIM_PROGRAM, (dir / "job.nc").c_str(), "--tools",
                kPocketDb.c_str(), "--resolution", "Low", "--stl", (dir / "out.stl").c_str(),
                "--heightmap", (dir / "out.png").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"job.nc", "out.stl"}));
    EXPECT_EQ(ReadFile(dir / "out.stl"), "earlier");
}

TEST(HeadlessVolume, StockBoxAndBothDepthGridsGiveTheSameVolume) {
    // A stock 1.5 mm deep: the 2 mm pocket goes through it, the 1 mm slot not.
    const double exact = RoundedArea(14, 4, 3.0) * 1.5 + RoundedArea(0, 10, 3.0) * 1.0;
    const std::vector<std::vector<std::string>> forms = {
        {"--stock", "-10,-10,-1.5,45,20,0", "--grid-backend", "cpu"},
        {"--stock=-10,-10,-1.5,45,20,0", "--grid-backend=gl"},
    };
    std::vector<double> volumes;
    for (const std::vector<std::string>& form : forms) {
        std::vector<std::string> args = {kDataDir + "/pocket.nc", "--tools", kPocketDb,
                                         "--resolution", "Med"};
        args.insert(args.end(), form.begin(), form.end());
        const RunResult r = RunSim(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.Value("Depth grid"), form.back() == "cpu" ? "CPU" : "OpenGL");
        EXPECT_EQ(r.Value("Stock"), "-10.0000,-10.0000,-1.5000,45.0000,20.0000,0.0000");
        EXPECT_NEAR(r.Volume(), exact, exact * 0.01);
        volumes.push_back(r.Volume());
    }
    EXPECT_NEAR(volumes[0], volumes[1], volumes[1] * 0.001);
}

TEST(HeadlessVolume, ShippedToolDatabaseIsTheDefault) {
    // The starter crib beside the program has a T1.
    const RunResult r = RunSim({kDataDir + "/pocket.nc", "--resolution", "Low"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Value("Tools used").rfind("T1 \"", 0), 0u) << r.Value("Tools used");
    EXPECT_GT(r.Volume(), 0.0);
}

TEST(HeadlessErrors, ToolsUsedOnlyAboveTheStockNeedNoCribTool) {
    // T8 only moves above the stock: the crib need not have it.
    TempDir dir;
    WriteFile(dir / "job.nc", "G21 G90\nT8 M6\nG0 Z5\nG0 X-5 Y-5\nG0 X25 Y15\nT1 M6\nG0 X0 Y5\n"
                              "G1 Z-1 F300\nG1 X20 F600\nG0 Z5\nM2\n");
    const RunResult r = RunSim({dir / "job.nc", "--tools", kPocketDb, "--resolution", "Low"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Value("Tools used"), "T1 \"EndMill 6mm\" (EndMill, diameter 6 mm)");
    // The slot goes through a stock 0.9999 deep.
    const double exact = RoundedArea(20, 0, 3.0) * 0.9999;
    EXPECT_NEAR(r.Volume(), exact, exact * 0.01);
}

TEST(HeadlessErrors, ExistingOutputStaysWhenTheRunFails) {
    TempDir dir;
    WriteFile(dir / "out.stl", "earlier");
    const RunResult r =
        RunSim({kDataDir + "/pocket.nc", "--tools", dir / "none.dat", "--stl", dir / "out.stl"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ReadFile(dir / "out.stl"), "earlier");
    EXPECT_EQ(dir.Entries().size(), 1u);
}

TEST(HeadlessErrors, AGridThatCannotCutIsToldNotPlayed) {
    // OpenGL asked for, a context that is made but never becomes current:
    // the run stops with the reason instead of playing the job over a grid
    // that never cuts. Left to choose, the same machine cuts on the CPU.
    for (DepthGridChoice choice : {DepthGridChoice::OpenGL, DepthGridChoice::Automatic}) {
        SCOPED_TRACE(choice == DepthGridChoice::OpenGL ? "OpenGL" : "automatic");
        HeadlessSim sim(0);
        sim.block.gridChoice = choice;
        sim.block.makeContext = [] { return std::make_unique<FailingContext>(FailStep::Current); };
        std::string error;
        ASSERT_TRUE(sim.LoadTools(kPocketDb, error)) << error;
        ASSERT_TRUE(sim.LoadJob(kDataDir + "/pocket.nc", error)) << error;
        ASSERT_TRUE(sim.CheckTools(-1, error)) << error;
        const bool ran = sim.Run(-1, nullptr, error);
        if (choice == DepthGridChoice::OpenGL) {
            EXPECT_FALSE(ran);
            EXPECT_EQ(error,
                      "the depth grid could not be set up: Failure in GL subsystem. Error #4");
        } else {
            ASSERT_TRUE(ran) << error;
            EXPECT_EQ(sim.block.GridBackend(), DepthGridBackend::Cpu);
            EXPECT_GT(sim.RemovedVolume(), 0.0);
        }
    }
}

TEST(HeadlessErrors, InterruptedRunLeavesNoTemporaryFile) {
    TempDir dir;
    // Zigzags enough for many seconds of playback.
    std::string job = "G21 G90\nT1 M6\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F600\n";
    for (int i = 1; i <= 400; ++i)
        job += "G1 X" + std::string(i % 2 ? "50" : "0") + " Y" + std::to_string(i * 0.1) + "\n";
    job += "G0 Z5\nM2\n";
    WriteFile(dir / "long.nc", job);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execl(KERFO_SIM_PROGRAM, KERFO_SIM_PROGRAM, (dir / "long.nc").c_str(), "--tools",
                kPocketDb.c_str(), "--resolution", "Low", "--stl", (dir / "out.stl").c_str(),
                "--heightmap", (dir / "out.png").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The signal goes once both temporary outputs exist and the run has
    // taken over SIGTERM to remove them, however long that takes here.
    auto temporaries = [&] {
        int found = 0;
        for (const std::string& name : dir.Entries())
            found += name.rfind(SafeOutput::TempPrefix("out.stl"), 0) == 0 ||
                     name.rfind(SafeOutput::TempPrefix("out.png"), 0) == 0;
        return found;
    };
    auto catchesSigterm = [&] {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1u) != 0;
        return false;
    };
    int status = 0;
    bool ended = false, ready = false;
    for (int waited = 0; waited < 120000 && !ended && !ready; waited += 5) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        ready = !ended && temporaries() == 2 && catchesSigterm();
        if (!ended && !ready)
            ::usleep(5 * 1000);
    }
    if (!ended) {
        ::kill(child, SIGTERM);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(ready) << "no temporary outputs within two minutes, or the run ended first";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"long.nc"});
}

// A run killed with SIGKILL cannot remove its temporary file: it is named
// for its target, and the next run to the same target removes it.
TEST(HeadlessOutputs, TheNextRunRemovesTheTemporaryOfAKilledOne) {
    TempDir dir;
    std::string job = "G21 G90\nT1 M6\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F600\n";
    for (int i = 1; i <= 400; ++i)
        job += "G1 X" + std::string(i % 2 ? "50" : "0") + " Y" + std::to_string(i * 0.1) + "\n";
    job += "G0 Z5\nM2\n";
    WriteFile(dir / "long.nc", job);
    WriteFile(dir / "short.nc", kSmallJob);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execl(KERFO_SIM_PROGRAM, KERFO_SIM_PROGRAM, (dir / "long.nc").c_str(), "--tools",
                kPocketDb.c_str(), "--resolution", "Low", "--stl", (dir / "out.stl").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The temporary file is made before the run starts.
    const std::string prefix = ".out.stl.kerfo-tmp-" + std::to_string(child) + "-";
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : dir.Entries())
            if (name.rfind(prefix, 0) == 0)
                found.push_back(name);
        return found;
    };
    for (int i = 0; i < 1200 && temporaries().empty(); ++i)
        ::usleep(25 * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(temporaries().size(), 1u) << "the run ended before it was killed";

    const RunResult next = RunSim(
        {dir / "short.nc", "--tools", kPocketDb, "--resolution", "Low", "--stl", dir / "out.stl"});
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_TRUE(temporaries().empty());
    EXPECT_GT(ReadFile(dir / "out.stl").size(), 84u);
}

// ---- a real job, shortened -------------------------------------------------

// The first lines of a job by others, played in-process to the end: the tool
// stands at the last record's end, the job is paused at index 0, and the
// grid's deepest point is the job's deepest.
TEST(HeadlessRealJob, ShortenedJobsPlayToTheirEnd) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    struct Case {
        const char* file;
        const char* db;
        size_t lines;
    };
    const Case cases[] = {
        {"camotics/flower_mold.nc", "flower_mold-tools.dat", 1500},
        {"camotics/bear.nc", "bear-tools.dat", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::istringstream in(ReadFile(std::string(KERFO_SHARED_GCODE_DIR) + "/" + c.file));
        std::string text, line;
        for (size_t i = 0; i < c.lines && std::getline(in, line); ++i)
            text += line + "\n";
        ASSERT_FALSE(text.empty()) << "job not found under " << KERFO_SHARED_GCODE_DIR;

        HeadlessSim sim(0);
        std::string error;
        ASSERT_TRUE(sim.LoadTools(kDbDir + "/" + c.db, error)) << error;
        ASSERT_TRUE(sim.LoadJobText(text, c.file, error)) << error;
        ASSERT_TRUE(sim.CheckTools(-1, error)) << error;
        sim.StandInForUnnamedTool(-1);
        ASSERT_TRUE(sim.Run(-1, nullptr, error)) << error;

        EXPECT_TRUE(sim.job.m_bPause);
        EXPECT_EQ(sim.job.m_index, 0);
        EXPECT_TRUE(sim.job.m_points.empty()) << "the last tick's points were not cut";
        const void* bytes = nullptr;
        ASSERT_EQ(sim.host.ToolPathGetExecution(sim.job.m_count - 1, &bytes), 0);
        const GLPoint last = ExecRecord::FromBytes(bytes).end();
        EXPECT_NEAR((sim.job.m_toolPos - last).length(), 0.0, 1e-9);
        // A job that names no tool cuts with the number 0 it carries.
        bool unnamed = false;
        const std::vector<int> named = sim.CuttingTools(&unnamed);
        ASSERT_TRUE(unnamed || !named.empty());
        EXPECT_EQ(sim.toolsUsed, std::vector<int>{unnamed ? 0 : named.front()});
        EXPECT_GT(sim.RemovedVolume(), 0.0);

        const ZMap& grid = *sim.block.zmap;
        const float deepest = *std::min_element(grid.depthCopy.begin(), grid.depthCopy.end());
        // Down to the stock bottom, within the depth buffer's rounding.
        EXPECT_NEAR(grid.HeightOf(deepest), sim.job.m_extents.min.z(), 1e-3);
    }
}

} // namespace

// ---- stocks of any size, the fitted stock, short jobs ---------------------

// A 6 mm slot 1 mm deep around a 1220 x 2440 sheet: the tool runs round the
// rectangle X 10..1210, Y 10..2430, so the slot is 12 (1200 + 2420) wide less
// the four outer corners' (4 - pi) 9: 43,432.27 mm^3.
std::string SheetJob(double dx, double dy) {
    auto at = [&](double x, double y) {
        return "X" + std::to_string(x + dx) + " Y" + std::to_string(y + dy);
    };
    return "G21 G90 G17\nT1 M6\nG0 Z5\nG0 " + at(10, 10) + "\nG1 Z-1 F300\nG1 " + at(1210, 10) +
           " F2000\nG1 " + at(1210, 2430) + "\nG1 " + at(10, 2430) + "\nG1 " + at(10, 10) +
           "\nG0 Z5\nM30\n";
}

TEST(HeadlessStock, SheetIsCutInItsTrueProportionsAnywhere) {
    const double exact = 12.0 * (1200 + 2420) - (4 - kPi) * 9;
    std::vector<double> volumes;
    for (double offset : {0.0, 5000.0}) {
        SCOPED_TRACE(offset);
        TempDir dir;
        WriteFile(dir / "sheet.nc", SheetJob(offset, offset));
        const std::string stock = std::to_string(offset) + "," + std::to_string(offset) + ",-10," +
                                  std::to_string(offset + 1220) + "," +
                                  std::to_string(offset + 2440) + ",0";
        const RunResult r = RunSim({dir / "sheet.nc", "--tools", kPocketDb, "--stock", stock,
                                    "--heightmap", dir / "sheet.png"});
        ASSERT_EQ(r.code, 0) << r.err;
        // The pixel of a 1000 mm stock at Med, square.
        EXPECT_EQ(r.Value("Resolution"), "Med, depth grid 1249 x 2498, step 0.97678 mm");
        const Png png = ReadPng(dir / "sheet.png");
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 1249u);
        EXPECT_EQ(png.height, 2498u);
        EXPECT_NEAR(r.Volume(), exact, exact * 0.03);
        volumes.push_back(r.Volume());
    }
    EXPECT_NEAR(volumes[0], volumes[1], volumes[0] * 1e-9);
}

TEST(HeadlessStock, FittedStockHoldsTheCutsAndShortJobsAreCut) {
    struct Case {
        const char* name;
        const char* job;
        double exact;
    } cases[] = {
        // The profile: a 6 mm slot around a 40 x 90 rectangle, whose
        // outer half lies beyond the path's box.
        {"profile around 40 x 90",
         "G21 G90\nT1 M6\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG1 X40 F600\nG1 Y90\nG1 X0\nG1 "
         "Y0\nG0 Z5\nM30\n",
         12.0 * 130 - (4 - kPi) * 9},
        // Cut along one line: no extent in Y.
        {"one line", "G21 G90\nT1 M6\nG1 X0 Y0 Z-1 F300\nG1 X20 F600\n", 20 * 6 + kPi * 9},
        // Three moves: a plunge and an L.
        {"three moves", "G21 G90\nT1 M6\nG1 Z-1 F300\nG1 X20 F600\nG1 Y10\n",
         // Two capsules less what they share: the corner's disc and the
         // square inside the bend beyond it.
         (20 * 6 + kPi * 9) + (10 * 6 + kPi * 9) - (kPi * 9 + 9 - kPi * 9 / 4)},
        // One plunge (after a rapid above the stock).
        {"one cutting move", "G21 G90\nT1 M6\nG0 X5 Y5 Z1\nG1 Z-1 F300\n", kPi * 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "job.nc", c.job);
        const RunResult r = RunSim({dir / "job.nc", "--tools", kPocketDb, "--stl", dir / "j.stl"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.Value("Stock").find("(fitted to the job)"), std::string::npos);
        EXPECT_NEAR(r.Volume(), c.exact, c.exact * 0.02);
        const Stl stl = ReadStl(dir / "j.stl");
        EXPECT_EQ(StlBadEdges(stl), 0u);
    }
}

TEST(HeadlessStl, ToleranceZeroKeepsEveryGridCorner) {
    TempDir dir;
    std::vector<size_t> counts;
    for (const char* tolerance : {"0", "0.05"}) {
        const RunResult r = RunSim({kDataDir + "/pocket.nc", "--tools", kPocketDb, "--resolution",
                                    "Low", "--stl-tolerance", tolerance, "--stl", dir / "t.stl"});
        ASSERT_EQ(r.code, 0) << r.err;
        const Stl stl = ReadStl(dir / "t.stl");
        EXPECT_EQ(StlBadEdges(stl), 0u);
        EXPECT_NE(r.Value("STL").find(std::string("within ") + tolerance + " mm"),
                  std::string::npos)
            << r.Value("STL");
        counts.push_back(stl.count);
    }
    // The pocket's flat floor and the uncut top merge into large triangles.
    EXPECT_GT(counts[0], 10 * counts[1]);
}
