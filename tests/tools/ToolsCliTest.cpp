// kerfo-tools as a user runs it, and the support files the build installs
// beside the host program.
#include "TempDir.h"
#include "ToolDatabase.h"
#include "ToolTable.h"

#include <gtest/gtest.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <cmath>
#include <cstdio>
#include <sys/wait.h>

namespace {

// KERFO_HOST_DIR and KERFO_SOURCE_DIR come from the build; the command is run where it is
// installed, beside the support folder.
const std::string kTool = std::string(KERFO_HOST_DIR) + "/kerfo-tools";
const std::string kSupport = std::string(KERFO_HOST_DIR) + "/Plugins/KerfoSupport/";
const std::string kStarterTable = std::string(KERFO_SOURCE_DIR) + "/resources/starter-tools.txt";

struct CommandResult {
    int status;
    std::string out;
};

// Runs the tool through the shell with stderr merged into stdout, so error messages are checked in
// out; all output is read before pclose, which waits for the process to end.
CommandResult run(const std::string& args) {
    const std::string cmd = "'" + kTool + "' " + args + " 2>&1";
    CommandResult r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    // A failed popen or a process ended by a signal leaves status -1, a value no test expects.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Single quotes keep a path holding spaces as one shell argument.
std::string q(const std::string& path) {
    return "'" + path + "'";
}

// The starter table holds 14 tools in the exporter's own form, so export reproduces it byte for
// byte and the second import appends 14 more, 28 in all.
TEST(KerfoToolsCommand, ImportCreatesListsAndExportsBack) {
    TempDir dir;
    const std::string db = dir / "Tools.dat";
    CommandResult r = run("import " + q(kStarterTable) + " " + q(db));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("14 tools imported"), std::string::npos) << r.out;

    r = run("list " + q(db));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("EndMill 6mm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VBit 60deg 1/4in"), std::string::npos) << r.out;

    // The reviewed table is in the exporter's own form: it comes back as it is.
    r = run("export " + q(db) + " " + q(dir / "mytools.txt"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(dir / "mytools.txt"), readFile(kStarterTable));

    // Import appends to a database that is there.
    r = run("import " + q(dir / "mytools.txt") + " " + q(db));
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<CToolClass> crib;
    EXPECT_EQ(loadToolDatabase(db, crib), ToolFileResult::Loaded);
    EXPECT_EQ(crib.size(), 28u);
}

// Each case must exit 1 and name the file problem in its output.
TEST(KerfoToolsCommand, FilesItCannotReadOrWrite) {
    TempDir dir;
    const std::string db = dir / "Tools.dat";
    ASSERT_TRUE(exportToolTable(dir / "t.txt", {CToolClass()}));
    struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"list " + q(dir / "absent.dat"), "cannot read tool database"},
        {"list " + q(dir.path()), "cannot read tool database"},
        {"export " + q(dir / "absent.dat") + " " + q(dir / "x.txt"), "cannot read"},
        {"import " + q(dir / "absent.txt") + " " + q(db), "cannot read tool table"},
        {"import " + q(dir / "t.txt") + " " + q(dir / "no/Tools.dat"), "not saved"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_FALSE(std::ifstream(db).good()) << "a failed import creates no database";

    // A database is made first so the failed export and failed import below can be shown to leave
    // its bytes unchanged.
    ASSERT_EQ(run("import " + q(dir / "t.txt") + " " + q(db)).status, 0);
    const std::string before = readFile(db);
    CommandResult r = run("export " + q(db) + " " + q(dir / "no/x.txt"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot write tool table"), std::string::npos) << r.out;
    r = run("import " + q(dir / "absent.txt") + " " + q(db));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(db), before);

    // Usage errors exit 2, apart from the 1 of file errors; --help exits 0.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("frobnicate a b").status, 2);
    EXPECT_EQ(run("--help").status, 0);
}

// Two default tools are saved and the last byte cut off, so only the first tool is complete; list
// still exits 0 but warns.
TEST(KerfoToolsCommand, WarnsAboutADamagedDatabase) {
    TempDir dir;
    const std::string db = dir / "Tools.dat";
    std::vector<CToolClass> crib(2);
    ASSERT_TRUE(saveToolDatabase(db, crib));
    std::string bytes = readFile(db);
    bytes.resize(bytes.size() - 1);
    writeFile(db, bytes);
    const CommandResult r = run("list " + q(db));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("damaged or truncated; 1 complete tools read"), std::string::npos)
        << r.out;
}

// findToolByNumber returns an index, negative when no tool has the number; T1 through T10 must
// each be found.
TEST(SupportFiles, StarterDatabaseCoversTheExampleJob) {
    std::vector<CToolClass> crib;
    ASSERT_EQ(loadToolDatabase(kSupport + "Tools.dat", crib), ToolFileResult::Loaded);
    // pocket.nc cuts with T1, a 6 mm flat end mill.
    const int t1 = findToolByNumber(crib, 1);
    ASSERT_GE(t1, 0);
    EXPECT_TRUE(crib[t1].metric);
    EXPECT_EQ(crib[t1].toolType, kToolEndMill);
    EXPECT_EQ(crib[t1].diameter, 6.0);
    EXPECT_EQ(crib[t1].bottomFlat, 6.0);
    EXPECT_EQ(crib[t1].bottomRad, 0.0);
    for (int n = 1; n <= 10; ++n)
        EXPECT_GE(findToolByNumber(crib, n), 0) << "T" << n;
    // kinds is indexed by toolType, which the asserts keep in 0..2; units is indexed by the metric
    // flag.
    int kinds[3] = {};
    bool units[2] = {};
    for (const CToolClass& t : crib) {
        ASSERT_GE(t.toolType, 0);
        ASSERT_LE(t.toolType, 2);
        ++kinds[t.toolType];
        units[t.metric] = true;
        // Every starter tool obeys the rules the Tool Crib applies.
        double D = t.diameter, a = t.taper, r = t.bottomRad, f = t.bottomFlat, L = t.fluteLength;
        // normalizeGeometry works on copies; a starter tool that already obeys the rules comes
        // back unchanged, the flute length within rounding.
        normalizeGeometry(t.toolType, D, a, r, f, L);
        EXPECT_EQ(r, t.bottomRad) << std::string(t.name.begin(), t.name.end());
        EXPECT_EQ(f, t.bottomFlat) << std::string(t.name.begin(), t.name.end());
        EXPECT_NEAR(L, t.fluteLength, 5e-4) << std::string(t.name.begin(), t.name.end());
        EXPECT_EQ(t.feedType, t.metric ? kFeedMmPerMin : kFeedInPerMin);
        EXPECT_GT(t.feedRate, 0);
        EXPECT_GT(t.plungeRate, 0);
        EXPECT_GT(t.stepover, 0);
        EXPECT_LT(t.stepover, t.diameter);
    }
    // At least two tools of each of the three types, and tools in both units.
    EXPECT_GE(kinds[0], 2);
    EXPECT_GE(kinds[1], 2);
    EXPECT_GE(kinds[2], 2);
    EXPECT_TRUE(units[0] && units[1]);
}

// Collects the polylines of a DXF file with their bulges, as the tool solids
// read them.
struct Outline : DL_CreationAdapter {
    // Vertices follow their polyline in the DXF stream; one arriving before any polyline is
    // dropped, and flags stays parallel to polylines.
    struct V {
        double x, y, bulge;
    };
    std::vector<std::vector<V>> polylines;
    std::vector<int> flags;
    int ended = 0;
    void addPolyline(const DL_PolylineData& d) override {
        polylines.emplace_back();
        flags.push_back(d.flags);
    }
    void addVertex(const DL_VertexData& d) override {
        if (!polylines.empty())
            polylines.back().push_back({d.x, d.y, d.bulge});
    }
    void endEntity() override { ++ended; }
};

TEST(SupportFiles, ProfileIsAClosedFlutedOutlineOfWidthOne) {
    Outline o;
    DL_Dxf dxf;
    ASSERT_TRUE(dxf.in(kSupport + "tspin.dxf", &o));
    ASSERT_EQ(o.polylines.size(), 1u);
    EXPECT_EQ(o.flags[0] & 1, 1) << "closed";
    EXPECT_GE(o.ended, 1);
    const auto& v = o.polylines[0];
    ASSERT_GE(v.size(), 3u);
    // Sample the outline with its arcs and measure it.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, area = 0;
    int convex = 0, concave = 0;
    std::vector<std::pair<double, double>> pts;
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& s = v[i];
        const auto& e = v[(i + 1) % v.size()];
        if (s.bulge > 0)
            ++convex;
        if (s.bulge < 0)
            ++concave;
        // A bulge is the tangent of a quarter of the arc's sweep, so theta = 4 atan(bulge): a
        // bulge of 1 sweeps pi, a half circle.
        const double theta = 4 * std::atan(s.bulge);
        const int steps = s.bulge == 0 ? 1 : 64;
        // The centre lies off the chord's midpoint along its perpendicular by half the chord times
        // (1 - b^2) / (2b); for b = 1 that is zero, the midpoint itself, and a negative bulge puts
        // it on the other side.
        const double cx =
            s.bulge == 0 ? 0 : (s.x + e.x - (e.y - s.y) * (1 / s.bulge - s.bulge) / 2) / 2;
        const double cy =
            s.bulge == 0 ? 0 : (s.y + e.y + (e.x - s.x) * (1 / s.bulge - s.bulge) / 2) / 2;
        // Each segment adds its start point and, for an arc, 63 more points stepping by theta /
        // 64; the end point is added as the next segment's start.
        for (int k = 0; k < steps; ++k) {
            if (s.bulge == 0) {
                pts.emplace_back(s.x, s.y);
            } else {
                const double rho = std::hypot(s.x - cx, s.y - cy);
                const double phi = std::atan2(s.y - cy, s.x - cx) + theta * k / steps;
                pts.emplace_back(cx + rho * std::cos(phi), cy + rho * std::sin(phi));
            }
        }
    }
    // Shoelace sum over the closed sampled polygon; half its magnitude is the area whichever way
    // the outline winds.
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        minX = std::min(minX, a.first), maxX = std::max(maxX, a.first);
        minY = std::min(minY, a.second), maxY = std::max(maxY, a.second);
        area += a.first * b.second - b.first * a.second;
    }
    EXPECT_NEAR(maxX - minX, 1.0, 1e-3);
    EXPECT_LE(maxY - minY, 1.0 + 1e-9);
    EXPECT_NEAR((maxX + minX) / 2, 0.0, 1e-3) << "around the origin";
    EXPECT_GT(std::fabs(area) / 2, 0.3) << "a solid body, not a sliver";
    EXPECT_LT(std::fabs(area) / 2, 3.14159 * 0.25) << "the flutes take material away";
    EXPECT_GE(convex, 2);
    EXPECT_GE(concave, 2) << "flutes are hollow arcs";
}

} // namespace
