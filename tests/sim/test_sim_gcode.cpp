// The job model on G-code jobs read by the stand-in host core: the same
// records a plug-in gets from the host.
#include <gtest/gtest.h>

#include "tests/support/SharedJobs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "SimFakes.h"
#include "TarskHostLink.h"
#include "tools/ToolClass.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Groups a TarskHostLink, a fake view and a fake stock with a CSimJob built on them. Members are
// initialised in declaration order, so job is constructed after the three objects it refers to.
struct GCodeRig {
    TarskHostLink host;
    FakeView view;
    FakeStock stock;
    CSimJob job{host, view, stock};

    // The host reads the text (or file); then the job model loads it like the dialog does.
    bool Load(const std::string& gcode) {
        // The host parses the text under the name job.nc. Its return code goes to Loaded, which
        // applies the same acceptance to text and files.
        return Loaded(tarskLoadJobText(gcode.c_str(), "job.nc"));
    }
    bool LoadFile(const std::string& path) { return Loaded(tarskLoadJob(path.c_str())); }
    // A nonzero host result pulls up to 511 characters of the host's error text into the failure
    // message and returns false without touching the job. Otherwise the job is marked valid before
    // LoadJob runs and unmarked if LoadJob fails, so the return value is LoadJob's verdict.
    bool Loaded(int hostResult) {
        if (hostResult != 0) {
            char error[512];
            tarskGetLoadError(error, sizeof error);
            ADD_FAILURE() << "host refused the job: " << error;
            return false;
        }
        job.m_bJobValid = true;
        if (!job.LoadJob())
            job.m_bJobValid = false;
        return job.m_bJobValid;
    }
    // Counts exact whole-line matches in the host log, so a test can require a message exactly
    // once rather than merely present.
    int Logged(const std::string& line) const {
        return static_cast<int>(std::count(host.log.begin(), host.log.end(), line));
    }
    // Plays like the timer until playback pauses itself; every stepped point.
    std::vector<GLPoint> PlayToPause(int speed = 100) {
        // The speed is set and the pause cleared first, because a freshly loaded job is paused.
        job.m_speed = speed;
        job.m_bPause = 0;
        std::vector<GLPoint> points;
        // The cap of 2,000,000 ticks ends the loop even if playback never pauses itself. Each
        // tick's m_points are appended, so the result is every point stepped in order.
        for (int t = 0; t < 2000000 && !job.m_bPause; ++t) {
            job.OnTimer();
            points.insert(points.end(), job.m_points.begin(), job.m_points.end());
        }
        return points;
    }
};

class SimGCodeTest : public ::testing::Test {
protected:
    // Load cases set g_bMetric and the host keeps the loaded job, so both are reset here or the
    // next test would start with them.
    void TearDown() override {
        tarskUnloadJob();
        g_bMetric = true;
    }
};

// metric is the g_bMetric value expected after loading, logged is a host-log line or null, and
// status lists the exact status messages in order.
struct LoadCase {
    const char* name;
    const char* gcode;
    bool accepted;
    bool metric;
    const char* logged;
    std::vector<std::pair<std::string, std::uint32_t>> status;
};

TEST_F(SimGCodeTest, LoadsAndRejectsJobs) {
    const LoadCase cases[] = {
        {"four moves",
         "G21 G90 F100\nG0 X0 Y0 Z0\nG1 X10 Z-1\nG1 Y10\nG1 X0\n",
         true,
         true,
         "4 motions processed",
         {{"File Load Successful.", kStatusBlack}}},
        {"three moves",
         "G21 G90 F100\nG0 X0 Y0 Z0\nG1 X10 Z-1\nG1 Y10\n",
         true,
         true,
         "3 motions processed",
         {{"File Load Successful.", kStatusBlack}}},
        {"no moves", "G21\nM30\n", false, true, "0 motions processed", {}},
        {"moves on one X",
         "G21 F100\nG0 X5 Y0 Z0\nG1 Y10 Z-1\nG1 Y20 Z-2\nG1 Y0\n",
         true,
         true,
         nullptr,
         {{"File Load Successful.", kStatusBlack}}},
        {"lowest z 0",
         "G21 F100\nG0 X0 Y0 Z5\nG1 X10 Z0\nG1 Y10\nG1 X0 Z2\n",
         true,
         true,
         nullptr,
         {{"File Load Successful.", kStatusBlack}}},
        {"lowest z 0.001",
         "G21 F100\nG0 X0 Y0 Z5\nG1 X10 Z0.001\nG1 Y10\nG1 X0 Z2\n",
         true,
         true,
         nullptr,
         {{"WARNING, This file doesnt go below zero.", kStatusBlue},
          {"File Load Successful.", kStatusBlack}}},
        {"inch job",
         "G20 F10\nG0 X0 Y0 Z0\nG1 X1 Z-0.1\nG1 Y1\nG1 X0\n",
         true,
         false,
         "Kerfo Sensing Inch System.",
         {{"File Load Successful.", kStatusBlack}}},
        {"no unit declared",
         "F100\nG0 X0 Y0 Z0\nG1 X1 Z-0.1\nG1 Y1\nG1 X0\n",
         true,
         true,
         "Kerfo Sensing Metric System.",
         {{"File Load Successful.", kStatusBlack}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GCodeRig rig;
        // g_bMetric starts opposite to the expected value, so the check below proves the load set
        // it rather than finding it already so.
        g_bMetric = !c.metric;
        EXPECT_EQ(rig.Load(c.gcode), c.accepted);
        EXPECT_EQ(g_bMetric, c.metric);
        // The job's record count must match the host's even for a rejected job.
        EXPECT_EQ(rig.job.m_count, tarskRecordCount());
        if (c.logged) {
            EXPECT_EQ(rig.Logged(c.logged), 1);
        }
        EXPECT_EQ(rig.view.status, c.status);
    }
}

TEST_F(SimGCodeTest, ProgressEveryHundredRecords) {
    // The counts sit either side of the 100 and 200 progress thresholds. One G0 plus moves-1 G1
    // lines give exactly moves records.
    for (int moves : {98, 99, 199, 200}) {
        SCOPED_TRACE(moves);
        std::string gcode = "G21 G90 F100\nG0 X0 Y0 Z0\n";
        for (int i = 1; i < moves; ++i)
            gcode += "G1 X" + std::to_string(i) + " Y" + std::to_string(i % 5) + " Z-1\n";
        GCodeRig rig;
        rig.Load(gcode);
        ASSERT_EQ(tarskRecordCount(), moves);
        // With 98 or 99 records no progress line appears. With 199 only the first appears, and
        // with 200 both do.
        EXPECT_EQ(rig.Logged("100 structures processed so far.."), moves >= 100 ? 1 : 0);
        EXPECT_EQ(rig.Logged("200 structures processed so far.."), moves >= 200 ? 1 : 0);
    }
}

// minPoints and maxPoints bound the interpolated points between the arc's start and end. middle is
// where the middle interpolated point should lie.
struct ArcCase {
    const char* name;
    const char* gcode; // ends with the arc, then one straight move away
    int minPoints, maxPoints;
    double radius;
    GLPoint centre;
    GLPoint middle;
};

TEST_F(SimGCodeTest, ArcsFromGCode) {
    // 10/√2 ≈ 7.071 is each coordinate of the 45° point on a circle of radius 10.
    const double h = 10.0 / std::sqrt(2.0);
    const ArcCase cases[] = {
        {"G3 quarter, r 10", "G21 G17 F100\nG0 X10 Y0 Z0\nG3 X0 Y10 I-10 J0\nG1 X0 Y0\n", 31, 31,
         10, GLPoint(), GLPoint(h, h, 0)},
        {"G2 quarter, r 10", "G21 G17 F100\nG0 X0 Y10 Z0\nG2 X10 Y0 I0 J-10\nG1 X0 Y0\n", 31, 31,
         10, GLPoint(), GLPoint(h, h, 0)},
        {"G2 three quarters", "G21 G17 F100\nG0 X10 Y0 Z0\nG2 X0 Y10 I-10 J0\nG1 X0 Y0\n", 59, 60,
         10, GLPoint(), GLPoint(-h, -h, 0)},
        {"full circle r 100", "G21 G17 F100\nG0 X100 Y0 Z0\nG3 X100 Y0 I-100 J0\nG1 X0 Y0\n", 59,
         60, 100, GLPoint(), GLPoint(-100, 0, 0)},
        {"G18 quarter", "G21 G18 F100\nG0 X10 Y0 Z0\nG2 X0 Z10 I-10 K0\nG1 X0 Y5 Z0\n", 31, 31, 10,
         GLPoint(), GLPoint(h, 0, h)},
        {"G19 quarter", "G21 G19 F100\nG0 X0 Y10 Z0\nG3 Y0 Z10 J-10 K0\nG1 X5 Y0 Z0\n", 31, 31, 10,
         GLPoint(), GLPoint(0, h, h)},
        {"inch quarter, r 0.5", "G20 G17 F10\nG0 X0.5 Y0 Z0\nG3 X0 Y0.5 I-0.5 J0\nG1 X0 Y0\n", 39,
         39, 0.5, GLPoint(), GLPoint(0.3536, 0.3536, 0)},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.name);
        GCodeRig rig;
        ASSERT_TRUE(rig.Load(c.gcode));
        ASSERT_EQ(rig.job.m_count, 3);
        const auto& path = rig.job.m_path;
        // The path holds the first record's point, the arc start, the interpolated points, the arc
        // end and the last record's point. A quarter of radius 10 with 31 interpolated points
        // therefore gives 35 entries.
        const int interpolated = static_cast<int>(path.size()) - 4; // first, S, E, last
        EXPECT_GE(interpolated, c.minPoints);
        EXPECT_LE(interpolated, c.maxPoints);
        // Indices 2 to size-3 are exactly the interpolated points. Each must lie on the circle
        // within a relative 1e-5.
        for (std::size_t i = 2; i + 2 < path.size(); ++i)
            EXPECT_NEAR((path[i].point - c.centre).length(), c.radius, 1e-5 * c.radius);
        // For 31 interpolated points, 1+(31+1)/2 = 17, and path[17] is the 16th of the 31, their
        // middle. It must be within 8% of the radius of the expected point, which fixes the
        // direction of travel.
        EXPECT_LT((path[1 + (interpolated + 1) / 2].point - c.middle).length(), 0.08 * c.radius);

        // Playback walks the same arc the same way round.
        rig.stock.cellSize = c.radius / 50.0;
        const std::vector<GLPoint> points = rig.PlayToPause();
        int onArc = 0;
        double closest = 1e300;
        for (const GLPoint& p : points) {
            const double d = (p - c.centre).length();
            if (std::fabs(d - c.radius) < 1e-5 * c.radius) {
                ++onArc;
                closest = std::min(closest, (p - c.middle).length());
            }
        }
        EXPECT_GT(onArc, 10);
        // For radius 10 the closest on-arc step must come within 0.25 of the middle point, so
        // playback goes round the same side as the drawn path.
        EXPECT_LT(closest, c.radius / 40.0);
        EXPECT_EQ(rig.job.m_toolPos, rig.job.m_path.back().point);
    }
}

TEST_F(SimGCodeTest, HelixAndBulgeFromGCode) {
    GCodeRig rig;
    // The first G3 is a full turn descending to z -6 back at (10, 0). The second is a half circle
    // at z -6 from (10, 0) to (-10, 0) counter-clockwise, which passes y = 10.
    ASSERT_TRUE(rig.Load("G21 G17 F100\nG0 X10 Y0 Z0\nG3 X10 Y0 Z-6 I-10 J0\nG3 X-10 Y0 I-10 J0\n"
                         "G1 X-10 Y-2\n"));
    // The half circle on top bulges to y = 10; its end points lie at y = 0.
    EXPECT_NEAR(rig.job.m_extents.max.y(), 10.0, 1e-4);
    EXPECT_NEAR(rig.job.m_extents.min.z(), -6.0, 1e-6);
    // The angle is mapped into [0, 2π) so the depth grows with the turn. At angle π the point must
    // sit at z -3.
    auto onHelix = [](const GLPoint& p) {
        double angle = std::atan2(p.y(), p.x());
        if (angle < 0)
            angle += 2 * kPi;
        return std::fabs(std::hypot(p.x(), p.y()) - 10.0) < 1e-4 &&
               std::fabs(p.z() - (-6.0 * angle / (2 * kPi))) < 1e-4;
    };
    int pathPoints = 0;
    for (const pathpnt& p : rig.job.m_path)
        if (p.point.z() < -1e-6 && p.point.z() > -6.0 + 1e-6) {
            EXPECT_TRUE(onHelix(p.point));
            ++pathPoints;
        }
    EXPECT_GE(pathPoints, 59);
    rig.stock.cellSize = 0.2;
    int played = 0;
    for (const GLPoint& p : rig.PlayToPause())
        if (p.z() < -1e-6 && p.z() > -6.0 + 1e-6) {
            EXPECT_TRUE(onHelix(p));
            ++played;
        }
    // The expected count is the planar length 2π·10 ≈ 62.83 divided by the 0.2 step, about 314,
    // within 2.
    EXPECT_NEAR(played, 2 * kPi * 10.0 / 0.2, 2.0);
}

TEST_F(SimGCodeTest, ToolChangeFromGCodeCostsOneTick) {
    GCodeRig rig;
    ASSERT_TRUE(rig.Load("G21 F100\nT1 M6\nG0 X0 Y0 Z0\nG1 X10 Z-1\nT2 M6\nG1 Y10\nG1 X0\n"));
    // A cell of 100 is longer than any move, so each move takes one step.
    rig.stock.cellSize = 100.0;
    rig.view.requestedTool = 1;
    rig.job.m_speed = 100;
    rig.job.m_bPause = 0;
    std::vector<int> requested, steps;
    while (!rig.job.m_bPause && requested.size() < 10) {
        rig.job.OnTimer();
        requested.push_back(rig.view.requestedTool);
        steps.push_back(static_cast<int>(rig.job.m_points.size()));
    }
    // The first tick steps nothing and switches to T1. The second steps two moves and then meets
    // T2. The third steps the last two and pauses at the job's end.
    EXPECT_EQ(requested, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps, (std::vector<int>{0, 2, 2}));
    EXPECT_TRUE(rig.view.Shown("Tool Switch to Tool #2", kStatusBlack));
}

// Real jobs by others: loaded, drawn within their extents, and played to the end.
TEST_F(SimGCodeTest, RealJobsPlayToTheirEnd) {
    KERFO_SKIP_WITHOUT_SHARED_JOBS();
    const char* jobs[] = {
        "cncjs/circle.gcode", "cncjs/circle-inch.gcode",
        "cncjs/g2-arc.gcode", "cncjs/helical-thread-milling.gcode",
        "cncjs/jsdc.gcode",   "linuxcnc/arcspiral.ngc",
    };
    for (const char* name : jobs) {
        SCOPED_TRACE(name);
        GCodeRig rig;
        ASSERT_TRUE(rig.LoadFile(std::string(KERFO_SHARED_GCODE_DIR) + "/" + name));
        const GLBox box = rig.job.m_extents;
        // A cell of the larger XY span divided by 256 gives about 256 steps across the job,
        // whatever its units.
        const double size = std::max(box.max.x() - box.min.x(), box.max.y() - box.min.y());
        rig.stock.cellSize = size / 256.0;
        const std::vector<GLPoint> points = rig.PlayToPause();
        EXPECT_GT(points.size(), 200u);
        // Points may stray up to 1% of that span outside the extents before they count as outside.
        const double slack = size * 0.01;
        int outside = 0;
        for (const GLPoint& p : points)
            if (p.x() < box.min.x() - slack || p.x() > box.max.x() + slack ||
                p.y() < box.min.y() - slack || p.y() > box.max.y() + slack ||
                p.z() < box.min.z() - slack || p.z() > box.max.z() + slack)
                ++outside;
        EXPECT_EQ(outside, 0);
        // The end rule left the tool on the last record's end point.
        const void* last = nullptr;
        // The host's raw execution record for the last index is decoded so the tool's final
        // position can be compared with its end point. The index must have returned to 0.
        ASSERT_EQ(rig.host.ToolPathGetExecution(rig.job.m_count - 1, &last), 0);
        EXPECT_EQ(rig.job.m_toolPos, ExecRecord::FromBytes(last).end());
        EXPECT_EQ(rig.job.m_index, 0);
    }
}

} // namespace
