// The job model with records built in memory: loading and acceptance, the
// drawn path of lines and arcs, stepping, the end rules and the playback
// controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "SimFakes.h"
#include "tools/ToolClass.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<ExecRecord> Square(double z = -1.0, int tool = 1, float feed = 100.0f) {
    return {Line(0, 0, z, tool, feed), Line(100, 0, z, tool, feed), Line(100, 100, z, tool, feed),
            Line(0, 100, z, tool, feed)};
}

int CountEnding(const std::vector<std::string>& log, const std::string& tail) {
    int n = 0;
    for (const std::string& line : log)
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            ++n;
    return n;
}

double Dist(const GLPoint& p, const GLPoint& q) {
    return (p - q).length();
}

class SimJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCrib = g_toolCrib;
        g_toolCrib.clear();
        g_bMetric = true;
    }
    void TearDown() override {
        g_toolCrib = savedCrib;
        g_bMetric = true;
    }
    std::vector<CToolClass> savedCrib;
};

// ---- loading and acceptance --------------------------------------------------

struct LoadCase {
    const char* name;
    std::vector<ExecRecord> records;
    bool accepted;
    const char* logged; // a host-log line that must be there, or null
    std::vector<std::pair<std::string, std::uint32_t>> status; // exactly these, in order
};

TEST_F(SimJobTest, AcceptsAndRejectsJobs) {
    const LoadCase cases[] = {
        {"four records",
         Square(),
         true,
         "4 motions processed",
         {{"File Load Successful.", kStatusBlack}}},
        // Any job with a move is played: the stock is fitted around the tool.
        {"three records",
         {Line(0, 0, -1), Line(10, 0, -1), Line(10, 10, -1)},
         true,
         "3 motions processed",
         {{"File Load Successful.", kStatusBlack}}},
        {"one record",
         {Line(0, 0, -1)},
         true,
         "1 motions processed",
         {{"File Load Successful.", kStatusBlack}}},
        {"no job at all", {}, false, "File Rejected ..no motion found..", {}},
        {"all moves on one X",
         {Line(5, 0, 0), Line(5, 10, -1), Line(5, 20, -2), Line(5, 0, -3)},
         true,
         nullptr,
         {{"File Load Successful.", kStatusBlack}}},
        {"all moves on one Y",
         {Line(0, 5, 0), Line(10, 5, -1), Line(20, 5, -2), Line(0, 5, -3)},
         true,
         nullptr,
         {{"File Load Successful.", kStatusBlack}}},
        {"lowest z exactly 0",
         Square(0.0),
         true,
         nullptr,
         {{"File Load Successful.", kStatusBlack}}},
        {"lowest z 0.001",
         Square(0.001),
         true,
         nullptr,
         {{"WARNING, This file doesnt go below zero.", kStatusBlue},
          {"File Load Successful.", kStatusBlack}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        EXPECT_EQ(rig.Load(c.records), c.accepted);
        EXPECT_EQ(rig.job.m_bJobValid, c.accepted);
        EXPECT_EQ(rig.job.m_count, static_cast<int>(c.records.size()));
        EXPECT_EQ(rig.job.m_path.empty(), !c.accepted);
        if (c.logged) {
            EXPECT_EQ(rig.host.Logged(c.logged), 1);
        }
        EXPECT_EQ(rig.view.status, c.status);
        // Only an accepted job sets the stock up.
        EXPECT_EQ(rig.stock.setups, c.accepted ? 1 : 0);
    }
}

CToolClass CribTool(int number, double diameter, bool metric = true) {
    CToolClass t;
    t.tNumber = number;
    t.diameter = diameter;
    t.fluteLength = 20.0;
    t.metric = metric;
    return t;
}

TEST_F(SimJobTest, FittedStockHoldsTheLargestCuttingTool) {
    g_toolCrib = {CribTool(1, 6.0), CribTool(3, 10.0), CribTool(7, 40.0)};
    struct Case {
        const char* name;
        std::vector<ExecRecord> records;
        GLBox stock; // x and y as fitted; z from the path
    } cases[] = {
        // The outer half of a 6 mm profile cut around 40 x 90 lies on it.
        {"profile with T1",
         {Line(0, 0, 5), Line(0, 0, -1), Line(40, 0, -1), Line(40, 90, -1), Line(0, 90, -1),
          Line(0, 0, -1)},
         GLBox(GLPoint(-3, -3, -1, 0), GLPoint(43, 93, 5, 0))},
        // The largest tool that cuts: T3; T7 only travels above the stock.
        {"two tools and a rapid",
         {Line(0, 0, -1, 1), Line(10, 0, -1, 1), Line(10, 0, 5, 3), Line(10, 0, -1, 3),
          Line(10, 10, -1, 3), Line(10, 10, 5, 3), Line(20, 20, 5, 7)},
         GLBox(GLPoint(-5, -5, -1, 0), GLPoint(25, 25, 5, 0))},
        // One line: never narrower than the tool.
        {"one line",
         {Line(0, 0, -1), Line(0, 50, -1)},
         GLBox(GLPoint(-3, -3, -1, 0), GLPoint(3, 53, 0, 0))},
        {"one plunge", {Line(5, 5, -2)}, GLBox(GLPoint(2, 2, -2, 0), GLPoint(8, 8, 0, 0))},
        // No tool of the job in the crib: a millimetre around the path.
        {"unknown tool",
         {Line(5, 5, -2, 9)},
         GLBox(GLPoint(4.5, 4.5, -2, 0), GLPoint(5.5, 5.5, 0, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        ASSERT_TRUE(rig.Load(c.records));
        ASSERT_EQ(rig.stock.setups, 1);
        EXPECT_NEAR(rig.stock.box.min.x(), c.stock.min.x(), 1e-9);
        EXPECT_NEAR(rig.stock.box.min.y(), c.stock.min.y(), 1e-9);
        EXPECT_NEAR(rig.stock.box.max.x(), c.stock.max.x(), 1e-9);
        EXPECT_NEAR(rig.stock.box.max.y(), c.stock.max.y(), 1e-9);
        EXPECT_NEAR(rig.stock.box.min.z(), c.stock.min.z(), 1e-6);
        EXPECT_NEAR(rig.stock.box.max.z(), c.stock.max.z(), 1e-6);
        // The path's own extents stay as they were read.
        EXPECT_EQ(rig.job.m_stockBox.min, rig.stock.box.min);
    }
}

TEST_F(SimJobTest, FittedStockFollowsTheWhatIfToolAndInchJobs) {
    g_toolCrib = {CribTool(1, 6.0), CribTool(2, 0.5, false)};
    SimRig rig;
    ASSERT_TRUE(rig.Load({Line(0, 0, -1), Line(10, 0, -1)}));
    EXPECT_NEAR(rig.stock.box.min.y(), -3.0, 1e-9);
    // With "what if" tools the selected tool cuts: a 1/2 in tool is 12.7 mm.
    rig.job.m_bWhatIf = 1;
    rig.view.requestedTool = 2;
    rig.job.ResetSimulation();
    EXPECT_NEAR(rig.stock.box.min.y(), -6.35, 1e-9);
    EXPECT_NEAR(rig.stock.box.max.x(), 16.35, 1e-9);
}

TEST_F(SimJobTest, SensesUnitsFromVariable4006) {
    struct Case {
        bool answers;
        double value;
        bool metric;
        double chord;
        const char* logged;
    } cases[] = {
        {true, 210.0, true, 0.5, "Kerfo Sensing Metric System."},
        {true, 200.0, false, 0.02, "Kerfo Sensing Inch System."},
        {true, 0.0, false, 0.02, "Kerfo Sensing Inch System."},
        {false, 0.0, true, 0.5, "Kerfo Sensing Metric System."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SimRig rig;
        rig.host.answersUnits = c.answers;
        rig.host.units = c.value;
        g_bMetric = !c.metric;
        rig.Load(Square());
        EXPECT_EQ(g_bMetric, c.metric);
        EXPECT_EQ(rig.job.m_arcChord, c.chord);
        EXPECT_EQ(rig.host.Logged(c.logged), 1);
    }
}

TEST_F(SimJobTest, LogsProgressEveryHundredRecords) {
    struct Case {
        int records;
        std::vector<std::string> progress;
    } cases[] = {
        {99, {}},
        {100, {"100 structures processed so far.."}},
        {250, {"100 structures processed so far..", "200 structures processed so far.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        std::vector<ExecRecord> records;
        for (int i = 0; i < c.records; ++i)
            records.push_back(Line(i, i % 7, -1));
        SimRig rig;
        rig.Load(records);
        std::vector<std::string> progress;
        for (const std::string& line : rig.host.log)
            if (CountEnding({line}, "structures processed so far..") == 1)
                progress.push_back(line);
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(rig.host.Logged(std::to_string(c.records) + " motions processed"), 1);
    }
}

TEST_F(SimJobTest, PathLengthAndCutTime) {
    struct Case {
        float feed;
        double cutTime;
    } cases[] = {{50.0f, 6.0}, {300.0f, 1.0}, {0.0f, 0.0}, {-5.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed);
        SimRig rig;
        ASSERT_TRUE(rig.Load(Square(-1.0, 1, c.feed)));
        EXPECT_DOUBLE_EQ(rig.job.m_pathLength, 300.0);
        EXPECT_TRUE(std::isfinite(rig.job.m_cutTime));
        EXPECT_DOUBLE_EQ(rig.job.m_cutTime, c.cutTime);
    }
}

TEST_F(SimJobTest, FirstPointCarriesToolAndFlags) {
    SimRig rig;
    auto records = Square(-1.0, 4);
    records[0].flags |= ExecRecord::kMarked | 0xFFFFFF00u; // only the first byte counts
    records[0].tool = 0x1234u;                             // only the first byte counts
    records[2].flags |= ExecRecord::kMarked;
    ASSERT_TRUE(rig.Load(records));
    ASSERT_EQ(rig.job.m_path.size(), 4u);
    EXPECT_EQ(rig.job.m_path[0].tool, 0x34);
    EXPECT_TRUE(rig.job.m_path[0].marked);
    EXPECT_FALSE(rig.job.m_path[0].arc);
    EXPECT_EQ(rig.job.m_path[1].tool, 0);
    EXPECT_FALSE(rig.job.m_path[1].marked);
    EXPECT_TRUE(rig.job.m_path[2].marked);
}

TEST_F(SimJobTest, ResetFitsTheStockToTheExtents) {
    struct Case {
        double lowZ, highZ; // of the job's points
        double minZ, maxZ;  // of the extents after the reset
    } cases[] = {{-3, -1, -3, 0}, {0, 2, -1, 2}, {-2, 5, -2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowZ);
        SimRig rig;
        rig.view.resolution = 3;
        ASSERT_TRUE(rig.Load({Line(0, 0, c.highZ), Line(40, 0, c.lowZ), Line(40, 20, c.lowZ),
                              Line(0, 20, c.highZ)}));
        EXPECT_DOUBLE_EQ(rig.job.m_extents.min.z(), c.minZ);
        EXPECT_DOUBLE_EQ(rig.job.m_extents.max.z(), c.maxZ);
        EXPECT_DOUBLE_EQ(rig.stock.bottom, 0.9999 * c.minZ);
        EXPECT_EQ(rig.stock.resolution, 3);
        EXPECT_DOUBLE_EQ(rig.stock.box.max.x(), 40.0);
        EXPECT_DOUBLE_EQ(rig.stock.box.min.z(), c.minZ);
        EXPECT_TRUE(rig.view.rebuildPath);
        EXPECT_DOUBLE_EQ(rig.view.extents.max.y(), 20.0);
        EXPECT_EQ(rig.host.Logged("Kerfo Z Extents X:40.0000, Y:20.0000."), 1);
        EXPECT_EQ(rig.job.m_bPause, 1);
        EXPECT_GE(rig.view.refreshes, 1);
    }
}

// ---- arcs in the drawn path -------------------------------------------------

struct ArcCase {
    const char* name;
    bool metric;
    GLPoint start;
    ExecRecord arc;
    GLPoint centre;
    double radius;
    int minPoints, maxPoints; // interpolated points between start and end
    GLPoint middle;           // about where the middle interpolated point lies
};

TEST_F(SimJobTest, ArcsAreCutIntoChords) {
    const double h = 10.0 / std::sqrt(2.0);
    const GLPoint o(0, 0, 0, 0);
    // A plane normal none of the axes: u, with e1 and e2 = u x e1 spanning the plane.
    const GLPoint u(0, 0.6, 0.8, 0);
    const ArcCase cases[] = {
        {"90 degrees ccw, r 10, metric", true, GLPoint(10, 0, 0),
         Arc(GLPoint(0, 10, 0), o, GLPoint(0, 0, 1), true), o, 10, 31, 31, GLPoint(h, h, 0)},
        {"270 degrees cw, r 10, metric", true, GLPoint(10, 0, 0),
         Arc(GLPoint(0, 10, 0), o, GLPoint(0, 0, 1), false), o, 10, 59, 60, GLPoint(-h, -h, 0)},
        {"full circle r 100, metric", true, GLPoint(100, 0, 0),
         Arc(GLPoint(100, 0, 0), o, GLPoint(0, 0, 1), true), o, 100, 59, 60, GLPoint(-100, 0, 0)},
        {"90 degrees r 0.5, inch", false, GLPoint(0.5, 0, 0),
         Arc(GLPoint(0, 0.5, 0), o, GLPoint(0, 0, 1), true), o, 0.5, 39, 39,
         GLPoint(0.3536, 0.3536, 0)},
        {"XZ plane about +Y", true, GLPoint(10, 0, 0),
         Arc(GLPoint(0, 0, -10), o, GLPoint(0, 1, 0), true), o, 10, 31, 31, GLPoint(h, 0, -h)},
        {"YZ plane about +X", true, GLPoint(0, 10, 0),
         Arc(GLPoint(0, 0, 10), o, GLPoint(1, 0, 0), true), o, 10, 31, 31, GLPoint(0, h, h)},
        {"oblique plane", true, GLPoint(10, 0, 0), Arc(GLPoint(0, 8, -6), o, u, true), o, 10, 31,
         31, GLPoint(h, 0.8 * h, -0.6 * h)},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.host.units = c.metric ? 210.0 : 200.0;
        ExecRecord first = Line(c.start.x(), c.start.y(), c.start.z());
        // A short line first so that the job has an X and Y extent whatever the plane.
        ExecRecord last = Line(c.start.x() + 1, c.start.y() + 1, -1);
        ASSERT_TRUE(rig.Load({first, c.arc, last}));
        const auto& path = rig.job.m_path;
        const int interpolated = static_cast<int>(path.size()) - 4; // first, S, E, last
        EXPECT_GE(interpolated, c.minPoints);
        EXPECT_LE(interpolated, c.maxPoints);
        EXPECT_EQ(path[1].point, c.start);
        EXPECT_EQ(path[path.size() - 2].point, rig.host.records[1].end());
        for (std::size_t i = 1; i + 1 < path.size(); ++i) {
            EXPECT_TRUE(path[i].arc);
            if (i >= 2 && i + 2 < path.size()) {
                EXPECT_NEAR(Dist(path[i].point, c.centre), c.radius, 1e-5 * c.radius) << i;
            }
        }
        EXPECT_LT(Dist(path[1 + (interpolated + 1) / 2].point, c.middle), 0.08 * c.radius);
    }
}

TEST_F(SimJobTest, ArcBulgeAndFourthAxisWidenTheExtents) {
    SimRig rig;
    const GLPoint o;
    ASSERT_TRUE(rig.Load({Line(10, 0, -1), Arc(GLPoint(-10, 0, -1), o, GLPoint(0, 0, 1), true),
                          Line(-10, -2, -1, 1, 100.0f, 45.0)}));
    EXPECT_NEAR(rig.job.m_extents.max.y(), 10.0, 1e-6); // the top of the half circle
    EXPECT_DOUBLE_EQ(rig.job.m_extents.min.y(), -2.0);
    EXPECT_DOUBLE_EQ(rig.job.m_extents.max.a(), 45.0);
    EXPECT_DOUBLE_EQ(rig.job.m_extents.min.a(), 0.0);
    EXPECT_NEAR(rig.job.m_pathLength, kPi * 10.0 + 2.0, 1e-4);
    EXPECT_NEAR(rig.job.m_cutTime, (kPi * 10.0 + 2.0) / 100.0, 1e-6);
}

// A helix: the end lies below the start; the height follows the angle.
TEST_F(SimJobTest, HelixRisesLinearlyInPathAndPlayback) {
    SimRig rig;
    const GLPoint o;
    ASSERT_TRUE(rig.Load(
        {Line(10, 0, 0), Arc(GLPoint(10, 0, -6), o, GLPoint(0, 0, 1), true), Line(10, 0, -6)}));
    auto expectOnHelix = [](const GLPoint& p) {
        double angle = std::atan2(p.y(), p.x());
        if (angle < 0)
            angle += 2 * kPi;
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10.0, 1e-6);
        EXPECT_NEAR(p.z(), -6.0 * angle / (2 * kPi), 1e-6);
    };
    const auto& path = rig.job.m_path;
    for (std::size_t i = 2; i + 2 < path.size(); ++i)
        expectOnHelix(path[i].point);

    rig.stock.cellSize = 0.25;
    rig.Play(100);
    ASSERT_GT(rig.RunToPause(), 0);
    rig.stock.cut.push_back(rig.job.m_points); // the last tick's steps, not yet cut
    int onHelix = 0;
    for (const auto& tick : rig.stock.cut)
        for (const GLPoint& p : tick)
            if (p.z() < -1e-9 && p.z() > -6.0 + 1e-9) {
                expectOnHelix(p);
                ++onHelix;
            }
    // 62.8 units of arc in steps of 0.25.
    EXPECT_GE(onHelix, 250);
    EXPECT_LE(onHelix, 252);
}

// An arc in a plane none of the axes: every point stays on the circle, and a
// helix moves along the normal.
TEST_F(SimJobTest, ObliqueArcStaysOnTheArcInPlayback) {
    SimRig rig;
    const GLPoint u(0, 0.6, 0.8, 0), e1(1, 0, 0, 0), e2(0, 0.8, -0.6, 0), c(5, 5, -5, 0);
    auto at = [&](double cosine, double sine, double along) {
        return GLPoint(c.x() + 10 * (cosine * e1.x() + sine * e2.x()) + along * u.x(),
                       c.y() + 10 * (cosine * e1.y() + sine * e2.y()) + along * u.y(),
                       c.z() + 10 * (cosine * e1.z() + sine * e2.z()) + along * u.z());
    };
    const GLPoint start = at(1, 0, 0), end = at(0, 1, 3);
    ASSERT_TRUE(
        rig.Load({Line(start.x(), start.y(), start.z()), Arc(end, c, u, true), Line(0, 0, -1)}));
    rig.stock.cellSize = 0.1;
    rig.Play(1); // one step per call
    rig.job.m_toolPos = start;
    rig.job.m_index = 1;
    rig.view.requestedTool = 1;
    int steps = 0;
    while (rig.job.m_index == 1 && steps < 1000) {
        rig.job.AdvanceTool();
        for (const GLPoint& p : rig.job.m_points) {
            const GLPoint d = p - c;
            const double along = d.x() * u.x() + d.y() * u.y() + d.z() * u.z();
            const double angle = std::atan2(d.x() * e2.x() + d.y() * e2.y() + d.z() * e2.z(),
                                            d.x() * e1.x() + d.y() * e1.y() + d.z() * e1.z());
            const GLPoint inPlane(d.x() - along * u.x(), d.y() - along * u.y(),
                                  d.z() - along * u.z());
            EXPECT_NEAR(inPlane.length(), 10.0, 2e-4);
            EXPECT_NEAR(along, 3.0 * angle / (kPi / 2), 2e-4);
            ++steps;
        }
    }
    EXPECT_EQ(rig.job.m_index, 2);
    EXPECT_EQ(rig.job.m_toolPos, rig.host.records[1].end());
    EXPECT_NEAR(steps, 15.708 / 0.1, 2.0);
}

// ---- stepping ----------------------------------------------------------------

TEST_F(SimJobTest, LinearStepsByOneCell) {
    struct Case {
        GLPoint target;
        int partialSteps;
    } cases[] = {
        {GLPoint(10.5, 0, 0, 30), 10}, {GLPoint(6.3, 8.4, 0), 10}, // 10.5 along (3, 4, 0)
        {GLPoint(0, 0, -3), 2},        {GLPoint(1, 0, 0), 0},
        {GLPoint(0.4, 0, 0), 0},       {GLPoint(0, 0, 0, 90), 0}, // only the fourth axis moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partialSteps);
        SimRig rig;
        rig.job.m_count = 5;
        rig.job.m_index = 1;
        rig.job.m_cur.end = c.target;
        int partial = 0;
        while (rig.job.m_index == 1 && partial < 100) {
            EXPECT_FALSE(rig.job.LinearStep(1.0));
            if (rig.job.m_index == 1)
                ++partial;
        }
        EXPECT_EQ(partial, c.partialSteps);
        ASSERT_EQ(rig.job.m_points.size(), static_cast<std::size_t>(c.partialSteps + 1));
        for (int i = 0; i < c.partialSteps; ++i) {
            EXPECT_NEAR(rig.job.m_points[i].length(), i + 1.0, 1e-9);
            // The fourth axis turns in proportion to the way gone (a turned
            // stock is cut along the move, not turned at its start).
            EXPECT_NEAR(rig.job.m_points[i].a(), c.target.a() * (i + 1.0) / c.target.length(),
                        1e-9);
        }
        EXPECT_EQ(rig.job.m_points.back(), c.target);
        EXPECT_EQ(rig.job.m_toolPos, c.target);
    }
}

// A step that falls short of an arc's end by mere rounding must not leave the
// tool a hair past the end, from where the rest would read as a whole circle.
TEST_F(SimJobTest, ArcStepNearTheEndArrivesWithoutAnotherTurn) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SimRig rig;
    rig.job.m_count = 5;
    for (int arc = 0; arc < 400; ++arc) {
        const double r = 0.5 + 50.0 * unit(random), a = 6.28 * unit(random),
                     b = 6.28 * unit(random);
        const bool ccw = (random() & 1u) != 0;
        const GLPoint start(r * std::cos(a), r * std::sin(a), 0.0);
        rig.job.m_cur.flags = ccw ? MoveState::kCounterClockwise : 0;
        rig.job.m_cur.end = GLPoint(r * std::cos(b), r * std::sin(b), 0.0);
        rig.job.m_cur.normal = GLPoint(0, 0, 1);
        const double length =
            ArcGeometry(start, rig.job.m_cur.end, GLPoint(), GLPoint(0, 0, 1), ccw).length;
        const double step = length - std::ldexp(length, -40 - static_cast<int>(random() % 14));
        rig.job.m_index = 1;
        rig.job.m_toolPos = start;
        int calls = 0;
        while (rig.job.m_index == 1 && calls < 10) {
            rig.job.ArcStep(step);
            ++calls;
        }
        EXPECT_LE(calls, 2) << "radius " << r;
    }
}

TEST_F(SimJobTest, FetchMoveAsksTheHostOnlyWhenTheIndexChanges) {
    SimRig rig;
    auto records = Square();
    records[3].fileLine = 33;
    records[3].tool = 7;
    ASSERT_TRUE(rig.Load(records));
    rig.host.fetches = 0;
    ASSERT_TRUE(rig.job.FetchMove());
    EXPECT_EQ(rig.host.fetches, 2);
    EXPECT_EQ(rig.job.m_cur.index, 0);
    EXPECT_EQ(rig.job.m_prev.index, 3); // before record 0 comes the last one
    EXPECT_EQ(rig.job.m_prev.fileLine, 33);
    EXPECT_EQ(rig.job.m_prev.tool, 7);
    ASSERT_TRUE(rig.job.FetchMove());
    EXPECT_EQ(rig.host.fetches, 2);
    rig.job.m_index = 2;
    ASSERT_TRUE(rig.job.FetchMove());
    EXPECT_EQ(rig.host.fetches, 4);
    EXPECT_EQ(rig.job.m_prev.end, records[1].end());
    // The host's job went away: no move, and the next tick asks again.
    rig.host.records.clear();
    rig.job.m_index = 3;
    EXPECT_FALSE(rig.job.FetchMove());
    EXPECT_FALSE(rig.job.FetchMove());
    EXPECT_EQ(rig.host.fetches, 6);
}

TEST_F(SimJobTest, StraightMoveKeepsTheLastArcsCentreAndDirection) {
    MoveState m;
    m.Decode(Arc(GLPoint(1, 2, 3), GLPoint(4, 5, 6), GLPoint(0, 0, 1), true), 3);
    EXPECT_FALSE(m.straight());
    EXPECT_TRUE(m.counterClockwise());
    m.Decode(Line(7, 8, 9, 5), 4);
    EXPECT_TRUE(m.straight());
    EXPECT_TRUE(m.counterClockwise());
    EXPECT_EQ(m.centre, GLPoint(4, 5, 6));
    EXPECT_EQ(m.end, GLPoint(7, 8, 9));
    EXPECT_EQ(m.tool, 5);
    EXPECT_EQ(m.index, 4);
    m.Decode(Arc(GLPoint(1, 2, 3), GLPoint(0, 0, 0), GLPoint(0, 0, 1), false), 5);
    EXPECT_FALSE(m.counterClockwise());
}

// ---- playback ----------------------------------------------------------------

TEST_F(SimJobTest, SpeedSetsTheStepsPerTick) {
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {20, 11}, {100, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        SimRig rig;
        ASSERT_TRUE(
            rig.Load({Line(1000, 0, -1), Line(1000, 10, -1), Line(0, 10, -1), Line(0, 0, -1)}));
        rig.Play(c[0]);
        rig.job.AdvanceTool();
        EXPECT_EQ(static_cast<int>(rig.job.m_points.size()), c[1]);
    }
}

TEST_F(SimJobTest, NoStepsWhilePausedBuildingEmptyOrWithoutGrid) {
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        SimRig rig;
        ASSERT_TRUE(rig.Load(Square()));
        rig.Play(100);
        if (which == 0)
            rig.job.m_bPause = 1;
        if (which == 1)
            rig.stock.building = true;
        if (which == 2)
            rig.job.m_path.clear();
        if (which == 3)
            rig.stock.cellSize = 0.0; // the depth grid could not be set up
        rig.job.m_points.push_back(GLPoint(1, 1, 1));
        rig.job.AdvanceTool();
        EXPECT_TRUE(rig.job.m_points.empty());
        EXPECT_EQ(rig.job.m_toolPos, GLPoint());
    }
}

struct EndCase {
    const char* name;
    int reverse;
    int startIndex; // playback starts at the end point of the record before it
    int finalPoint; // record whose end point the tool stops on
};

TEST_F(SimJobTest, PlaybackPausesAtEitherEndOfTheJob) {
    const EndCase cases[] = {
        {"forward from the start", 0, 0, 3},
        {"forward from record 2", 0, 2, 3},
        {"reverse along record 1", 1, 1, 0},
        {"reverse from the last record", 1, 3, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.stock.cellSize = 7.0;
        ASSERT_TRUE(rig.Load(Square()));
        const int refreshes = rig.view.refreshes;
        rig.Play(3);
        rig.job.m_bReverse = c.reverse;
        rig.job.m_index = c.startIndex;
        if (c.reverse)
            rig.job.m_toolPos = rig.host.records[static_cast<std::size_t>(c.startIndex)].end();
        else if (c.startIndex > 0)
            rig.job.m_toolPos = rig.host.records[static_cast<std::size_t>(c.startIndex - 1)].end();
        ASSERT_GT(rig.RunToPause(), 0);
        EXPECT_EQ(rig.job.m_index, 0);
        EXPECT_EQ(rig.job.m_toolPos,
                  rig.host.records[static_cast<std::size_t>(c.finalPoint)].end());
        EXPECT_EQ(rig.job.m_points.back(), rig.job.m_toolPos);
        EXPECT_EQ(rig.view.refreshes, refreshes + 1);
        // The host hears of it once: whoever drives it waits for this line.
        EXPECT_EQ(rig.host.Logged(c.reverse ? "Kerfo playback reached the start of the job."
                                            : "Kerfo playback reached the end of the job."),
                  1);
        // Paused, it stays put.
        rig.job.OnTimer();
        EXPECT_TRUE(rig.job.m_points.empty());
    }
}

TEST_F(SimJobTest, TimerCutsThePreviousTicksPoints) {
    SimRig rig;
    g_simTickCounter = 0;
    ASSERT_TRUE(rig.Load(Square()));
    rig.Play(1);
    std::vector<GLPoint> previous;
    for (int t = 0; t < 8; ++t) {
        rig.job.OnTimer();
        EXPECT_EQ(rig.stock.cut.back(), previous);
        EXPECT_EQ(rig.view.toolPosition, previous.empty() ? GLPoint() : previous.back());
        previous = rig.job.m_points;
    }
    EXPECT_EQ(rig.view.fades, 4); // ticks 4 to 7 of the first eight
    // Pause checked between ticks: the next tick still cuts the last steps
    // and repaints, then takes none.
    ASSERT_FALSE(previous.empty());
    rig.job.m_bPause = 1;
    int invalidates = rig.view.invalidates;
    rig.job.OnTimer();
    EXPECT_EQ(rig.stock.cut.back(), previous);
    EXPECT_TRUE(rig.job.m_points.empty());
    EXPECT_EQ(rig.view.invalidates, invalidates + 1);
    // Repaints follow ticks that cut something, not while the block builds.
    rig.job.m_bPause = 0;
    rig.job.OnTimer();
    rig.stock.building = true;
    invalidates = rig.view.invalidates;
    rig.job.OnTimer();
    EXPECT_EQ(rig.view.invalidates, invalidates);
}

TEST_F(SimJobTest, ToolChangeCostsOneTick) {
    struct Tick {
        int requestedTool;
        std::size_t steps;
        const char* status;
    };
    const auto records = std::vector<ExecRecord>{Line(10, 0, -1, 1), Line(10, 10, -1, 1),
                                                 Line(0, 10, -1, 2), Line(0, 0, -1, 2)};
    for (int whatIf = 0; whatIf < 2; ++whatIf) {
        SCOPED_TRACE(whatIf);
        SimRig rig;
        rig.stock.cellSize = 100.0; // one step per move
        ASSERT_TRUE(rig.Load(records));
        rig.Play(100);
        rig.job.m_bWhatIf = whatIf;
        rig.view.requestedTool = whatIf ? 5 : 1;
        const std::vector<Tick> expected =
            whatIf ? std::vector<Tick>{{5, 4, nullptr}}
                   : std::vector<Tick>{
                         // Freshly loaded, the current move says tool 0: the
                         // first tick meets the job's tool 1.
                         {0, 0, "Tool Switch to Tool #1"},
                         {1, 2, "Tool Switch to Tool #2"},
                         {2, 2, nullptr},
                     };
        for (const Tick& t : expected) {
            rig.view.status.clear();
            rig.job.OnTimer();
            EXPECT_EQ(rig.view.requestedTool, t.requestedTool);
            EXPECT_EQ(rig.job.m_points.size(), t.steps);
            if (t.status)
                EXPECT_TRUE(rig.view.Shown(t.status, kStatusBlack));
            else
                EXPECT_TRUE(rig.view.status.empty());
        }
        EXPECT_EQ(rig.job.m_bPause, 1);
        EXPECT_EQ(rig.job.m_toolPos, records[3].end());
    }
}

TEST_F(SimJobTest, FavoriteToolWalk) {
    struct Case {
        std::vector<int> crib;
        int current;
        int direction;
        int expected;
        const char* message;
    } cases[] = {
        {{1, 3, 7}, 3, 0, 7, nullptr},
        {{1, 3, 7}, 7, 0, 7, "No Higher favorite tool found."},
        {{1, 3, 7}, 1, 1, 1, "No Lower favorite tool found."},
        {{1, 3, 7}, 7, 1, 3, nullptr},
        {{7, 1, 3}, 4, 0, 7, nullptr},
        {{7, 1, 3}, 4, 1, 3, nullptr},
        {{1, 3, 7}, 0, 0, 1, nullptr},
        {{1, 3, 7, 100}, 7, 0, 7, "No Higher favorite tool found."},
        {{}, 5, 0, 5, "No Higher favorite tool found."},
        {{}, 5, 1, 5, "No Lower favorite tool found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << " dir " << c.direction);
        g_toolCrib.clear();
        for (int n : c.crib) {
            CToolClass t;
            t.tNumber = n;
            g_toolCrib.push_back(t); // none marked favourite: every tool counts
        }
        SimRig rig;
        rig.job.m_cribIndex = 9;
        rig.view.requestedTool = c.current;
        if (c.direction == 0)
            rig.job.OnNextFavorite();
        else
            rig.job.OnPrevFavorite();
        EXPECT_EQ(rig.view.requestedTool, c.expected);
        EXPECT_EQ(rig.job.m_cribIndex, 0);
        if (c.message) {
            EXPECT_EQ(rig.view.status, (std::vector<std::pair<std::string, std::uint32_t>>{
                                           {c.message, kStatusBlack}}));
            EXPECT_EQ(rig.view.invalidates, 1);
        } else {
            EXPECT_TRUE(rig.view.status.empty());
            EXPECT_EQ(rig.view.invalidates, 0);
        }
    }
}

TEST_F(SimJobTest, ToolBoxHandsItsToolBackOnlyWithWhatIf) {
    for (int t : {1, 3, 7})
        g_toolCrib.emplace_back().tNumber = t;
    struct Case {
        int whatIf;
        int selected;
        int cribIndex;
        int requested;
    } cases[] = {{1, 2, 2, 7}, {0, 2, 0, 1}, {1, 3, 0, 1}, {1, -1, 0, 1}};
    for (const Case& c : cases) {
        SimRig rig;
        rig.job.m_bWhatIf = c.whatIf;
        rig.job.OnToolBoxClosed(c.selected);
        EXPECT_EQ(rig.job.m_cribIndex, c.cribIndex);
        EXPECT_EQ(rig.view.requestedTool, c.requested);
    }
}

// A tool deleted in the crib before the one in use: the index follows the
// tool, so that the crib opens on it next time.
TEST_F(SimJobTest, TheCribIndexFollowsTheToolInUseAfterADelete) {
    for (int t : {1, 3, 7})
        g_toolCrib.emplace_back().tNumber = t;
    SimRig rig;
    rig.job.m_bWhatIf = 1;
    rig.job.OnToolBoxClosed(2);
    ASSERT_EQ(rig.view.requestedTool, 7);
    g_toolCrib.erase(g_toolCrib.begin() + 1);
    rig.job.OnToolBoxClosed(-1);
    EXPECT_EQ(rig.job.m_cribIndex, 1);
    EXPECT_EQ(rig.view.requestedTool, 7);
    // The tool in use itself deleted: an index still inside the crib.
    g_toolCrib.pop_back();
    rig.job.OnToolBoxClosed(-1);
    EXPECT_EQ(rig.job.m_cribIndex, 0);
}

// The tool in use deleted in the crib while "what if" tools are on: the
// simulator says so and cuts nothing until the operator picks a tool; OK
// with nothing selected and Cancel change nothing; a pick ends it.
TEST_F(SimJobTest, TheWhatIfToolDeletedCutsNothingUntilAToolIsPicked) {
    for (int t : {1, 3, 7})
        g_toolCrib.emplace_back().tNumber = t;
    SimRig rig;
    ASSERT_TRUE(rig.Load(Square(-1.0, 3)));
    rig.job.m_bWhatIf = 1;
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{1, true, 1, false});
    ASSERT_EQ(rig.view.requestedTool, 3);
    rig.Play(20);
    rig.job.OnTimer();
    rig.job.OnTimer();
    ASSERT_FALSE(rig.stock.cut.back().empty());

    // Deleted (index 1), and the crib closed with OK, nothing selected.
    g_toolCrib.erase(g_toolCrib.begin() + 1);
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{-1, true, -1, true});
    EXPECT_TRUE(rig.job.NoToolChosen());
    EXPECT_EQ(rig.stock.drops, 1);
    EXPECT_EQ(rig.job.m_cribIndex, -1); // the crib opens with nothing selected
    EXPECT_EQ(rig.view.requestedTool, -1);
    EXPECT_TRUE(rig.view.Shown(
        "The tool in use was deleted: nothing is cut until a tool is picked in the Tool Crib.",
        kStatusBlue));
    const std::size_t ticksCut = rig.stock.cut.size();
    for (int t = 0; t < 5; ++t)
        rig.job.OnTimer();
    EXPECT_EQ(rig.stock.cut.size(), ticksCut) << "the stock was handed points to cut";
    EXPECT_GT(rig.job.StepsPlayed(), 0u);

    // OK with nothing selected, and Cancel with a tool selected: still none.
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{-1, true, -1, false});
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{0, false, -1, false});
    EXPECT_TRUE(rig.job.NoToolChosen());
    EXPECT_EQ(rig.view.requestedTool, -1);
    rig.job.OnTimer();
    EXPECT_EQ(rig.stock.cut.size(), ticksCut);

    // Picked with OK: T7 (now index 1) cuts.
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{1, true, -1, false});
    EXPECT_FALSE(rig.job.NoToolChosen());
    EXPECT_EQ(rig.view.requestedTool, 7);
    EXPECT_EQ(rig.job.m_cribIndex, 1);
    rig.job.OnTimer();
    EXPECT_EQ(rig.stock.cut.size(), ticksCut + 1);
}

// Cancel never changes the tool in use, whatever was selected; a deletion
// before the tool in use moves its index with it.
TEST_F(SimJobTest, CancelKeepsTheToolInUse) {
    for (int t : {1, 3, 7})
        g_toolCrib.emplace_back().tNumber = t;
    SimRig rig;
    rig.job.m_bWhatIf = 1;
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{2, true, -1, false});
    ASSERT_EQ(rig.view.requestedTool, 7);
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{0, false, 2, false});
    EXPECT_EQ(rig.view.requestedTool, 7);
    EXPECT_EQ(rig.job.m_cribIndex, 2);
    g_toolCrib.erase(g_toolCrib.begin());
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{0, false, 1, false});
    EXPECT_EQ(rig.view.requestedTool, 7);
    EXPECT_EQ(rig.job.m_cribIndex, 1);
    EXPECT_EQ(rig.stock.drops, 0);
    EXPECT_FALSE(rig.job.NoToolChosen());
}

// Without "what if" tools a deleted tool in use is let go of, so that the
// job's tool number is looked up again rather than cut with a tool that is
// gone.
TEST_F(SimJobTest, WithoutWhatIfADeletedToolInUseIsLookedUpAgain) {
    for (int t : {1, 3})
        g_toolCrib.emplace_back().tNumber = t;
    SimRig rig;
    rig.view.requestedTool = 3;
    rig.job.m_cribIndex = 1;
    g_toolCrib.pop_back();
    rig.job.OnToolBoxClosed(CSimJob::CribOutcome{0, true, -1, true});
    EXPECT_EQ(rig.stock.drops, 1);
    EXPECT_FALSE(rig.job.NoToolChosen());
    EXPECT_EQ(rig.view.requestedTool, 3);
}

// A job whose tool the crib lacks says so once, in red, at the first tick
// that plays anything, naming the number and the cure; again for another
// missing number, and after a reset.
TEST_F(SimJobTest, AMissingToolIsToldOnceWithItsCure) {
    SimRig rig;
    ASSERT_TRUE(rig.Load(Square(5.0, 0)));
    rig.view.requestedTool = 0;
    rig.stock.hasTool = false;
    rig.view.status.clear();
    rig.job.OnTimer(); // paused: nothing played, nothing told
    EXPECT_TRUE(rig.view.status.empty());
    rig.Play(20);
    rig.job.OnTimer(); // steps the first points
    rig.job.OnTimer(); // hands them to the stock, which cannot cut them
    const std::string message = MissingToolMessage(0);
    EXPECT_NE(message.find("T0 is not in the Tool Crib"), std::string::npos) << message;
    EXPECT_NE(message.find("\"what if\" tools"), std::string::npos) << message;
    ASSERT_EQ(rig.view.status.size(), 1u);
    EXPECT_EQ(rig.view.status[0], std::make_pair(message, kFindingColour));
    for (int t = 0; t < 10; ++t)
        rig.job.OnTimer();
    EXPECT_EQ(rig.view.status.size(), 1u);
    rig.view.requestedTool = 9;
    rig.job.OnTimer();
    EXPECT_TRUE(rig.view.Shown(MissingToolMessage(9), kFindingColour));
    // A tool found and then missing again is told again.
    rig.stock.hasTool = true;
    rig.job.OnTimer();
    rig.stock.hasTool = false;
    rig.view.status.clear();
    rig.job.OnTimer();
    EXPECT_EQ(rig.view.status.size(), 1u);
}

TEST_F(SimJobTest, ResetWhilePausedKeepsThePause) {
    SimRig rig;
    ASSERT_TRUE(rig.Load(Square()));
    rig.Play(20);
    for (int t = 0; t < 5; ++t)
        rig.job.OnTimer();
    ASSERT_NE(rig.job.m_toolPos, GLPoint());
    rig.job.m_bPause = 1;
    rig.job.OnTimer();
    rig.view.resolution = 3; // "Extreme" takes effect at the reset
    rig.view.status.clear();
    rig.job.OnReset();
    EXPECT_EQ(rig.job.m_toolPos, GLPoint());
    EXPECT_EQ(rig.job.m_index, 0);
    EXPECT_EQ(rig.job.m_lastFetched, -1);
    EXPECT_TRUE(rig.job.m_points.empty());
    EXPECT_EQ(rig.job.m_bPause, 1);
    EXPECT_EQ(rig.stock.setups, 2);
    EXPECT_EQ(rig.stock.resolution, 3);
    EXPECT_EQ(rig.view.status, (std::vector<std::pair<std::string, std::uint32_t>>{
                                   {"Simulation Reset!!", kStatusBlack}}));
    rig.job.OnTimer();
    EXPECT_TRUE(rig.job.m_points.empty());
}

// A rejected job's extents (none at all) never reach the stock.
TEST_F(SimJobTest, ResetWithoutAJobLeavesTheStock) {
    SimRig rig;
    ASSERT_FALSE(rig.Load({}));
    rig.view.status.clear();
    rig.job.OnReset();
    EXPECT_EQ(rig.stock.setups, 0);
    EXPECT_TRUE(rig.view.status.empty());
}

TEST_F(SimJobTest, ReloadAndTheLoadErrorLine) {
    SimRig rig;
    ASSERT_TRUE(rig.Load(Square()));
    rig.job.OnReload();
    EXPECT_TRUE(rig.job.m_bJobValid);
    EXPECT_EQ(rig.stock.setups, 2);

    rig.host.records.clear();
    g_bLoadErrorLogged = false;
    rig.job.OnReload();
    EXPECT_FALSE(rig.job.m_bJobValid);
    EXPECT_EQ(rig.host.Logged("Tarsk ToolPath load Failed."), 1);
    EXPECT_EQ(rig.stock.setups, 2);
    for (int t = 0; t < 10; ++t)
        rig.job.OnTimer();
    EXPECT_EQ(rig.host.Logged("Kerfo Timers disabled. Load Error.."), 1);
    EXPECT_TRUE(rig.stock.cut.empty());

    rig.host.records = Square();
    rig.job.OnReload();
    EXPECT_TRUE(rig.job.m_bJobValid);
}

TEST_F(SimJobTest, ControlMessages) {
    SimRig rig;
    struct Case {
        void (CSimJob::*handler)();
        int* member;
        int value;
        const char* message;
    } cases[] = {
        {&CSimJob::OnPause, &rig.job.m_bPause, 1, "Pausing Simulation. "},
        {&CSimJob::OnPause, &rig.job.m_bPause, 0, "Simulation RUN. "},
        {&CSimJob::OnReverse, &rig.job.m_bReverse, 1, "Simulation Reversed."},
        {&CSimJob::OnReverse, &rig.job.m_bReverse, 0, "Direction Forward."},
        {&CSimJob::OnWhatIf, &rig.job.m_bWhatIf, 1, "Using Selected Tools. "},
        {&CSimJob::OnWhatIf, &rig.job.m_bWhatIf, 0, "Using Selected Tools. "},
    };
    for (const Case& c : cases) {
        rig.view.status.clear();
        *c.member = c.value;
        (rig.job.*c.handler)();
        EXPECT_EQ(rig.view.status,
                  (std::vector<std::pair<std::string, std::uint32_t>>{{c.message, kStatusBlack}}));
    }
    rig.job.OnSpeed(42);
    EXPECT_EQ(rig.job.m_speed, 42);
}

// ---- records as the host may deliver them ------------------------------------

TEST_F(SimJobTest, GarbageRecordsNeverHangOrCrash) {
    std::mt19937 random(20261213);
    for (int job = 0; job < 40; ++job) {
        SCOPED_TRACE(job);
        std::vector<ExecRecord> records(random() % 300);
        for (ExecRecord& r : records) {
            unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
            for (std::size_t i = 0; i < sizeof r; ++i)
                bytes[i] = static_cast<unsigned char>(random());
        }
        // Some jobs hold sane coordinates with garbage arcs, feeds and flags.
        if (job % 2 == 0)
            for (ExecRecord& r : records) {
                r.x = static_cast<float>(random() % 200);
                r.y = static_cast<float>(random() % 200);
                r.z = -static_cast<float>(random() % 20);
                r.cx = static_cast<float>(random() % 200);
                r.cy = static_cast<float>(random() % 200);
            }
        if (job == 1 && !records.empty())
            records.front().x = std::numeric_limits<float>::quiet_NaN();
        SimRig rig;
        rig.Load(records);
        rig.Play(100);
        rig.stock.cellSize = 0.5;
        for (int t = 0; t < 200; ++t)
            rig.job.OnTimer();
        EXPECT_LE(rig.job.m_path.size(), records.size() * 64);
    }
}

} // namespace
