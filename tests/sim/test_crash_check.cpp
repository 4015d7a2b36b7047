// The crash check in the job model, with records built in memory and a stock
// that cuts with a point: which positions make which finding, how the
// positions of one move merge, what the status panel and the host log get.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <utility>

#include "tests/sim/SimFakes.h"
#include "tools/ToolClass.h"

namespace {

// A stock flat at Z = 0 that a point cutter lowers, one grid point per unit
// cell, measuring every position as the stock block does.
class PointCutStock : public FakeStock {
public:
    CheckTool tool;
    bool measuring = false;
    int measuredTicks = 0;
    std::vector<PositionCut> cuts;
    std::map<std::pair<long, long>, double> heights;

    void Tick(std::vector<GLPoint>& points) override {
        cuts.clear();
        if (tool.number < 0)
            return; // not cut: the points stay, as with a tool the crib lacks
        for (const GLPoint& p : points) {
            double& h = heights.try_emplace(Key(p), 0.0).first->second;
            PositionCut c;
            c.highestMaterial = h;
            c.surfaceUnderTip = h;
            if (p.z() < h) {
                c.deepestLowering = h - p.z();
                c.removedVolume = c.deepestLowering;
                h = p.z();
            }
            if (measuring)
                cuts.push_back(c);
        }
        measuredTicks += measuring;
        FakeStock::Tick(points);
    }
    void MeasureNextTick(const std::vector<char>& wanted) override {
        measuring = std::any_of(wanted.begin(), wanted.end(), [](char w) { return w != 0; });
    }
    const std::vector<PositionCut>& LastCuts() const override { return cuts; }
    CheckTool ToolInUse() const override { return tool; }
    bool HasTool() const override { return tool.number >= 0; }

private:
    static std::pair<long, long> Key(const GLPoint& p) {
        return {std::lround(p.x()), std::lround(p.y())};
    }
};

struct CheckRig {
    FakeHost host;
    FakeView view;
    PointCutStock stock;
    CSimJob job{host, view, stock};

    CheckRig() {
        stock.tool.number = 1;
        stock.tool.fluteLength = 5.0;
        stock.tool.plungeRate = 300.0;
    }
    // Loads the records (file line = interpreter line + 100 = index + 10)
    // and plays them to the end.
    void Play(std::vector<ExecRecord> records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].fileLine = static_cast<std::int32_t>(i + 10);
            records[i].interpLine = static_cast<std::int32_t>(i + 110);
        }
        host.records = std::move(records);
        job.m_bJobValid = true;
        ASSERT_TRUE(job.LoadJob());
        job.m_speed = 100;
        job.m_bPause = 0;
        for (int t = 0; t < 100000 && !job.m_bPause; ++t)
            job.OnTimer();
        ASSERT_TRUE(job.m_bPause) << "playback never reached the end";
        job.OnTimer(); // cuts the last tick's points
    }
    const std::vector<Finding>& Findings() const { return job.m_check.Findings(); }
};

ExecRecord Rapid(double x, double y, double z) {
    return Line(x, y, z, 1, 5000.0f, 0.0, ExecRecord::kMarked);
}

// Above the stock to the start, down slowly, a cut, up again: no finding.
std::vector<ExecRecord> CleanStart() {
    return {Rapid(0, 0, 5), Rapid(2, 2, 5), Line(2, 2, -1, 1, 200), Line(12, 2, -1, 1, 800),
            Rapid(12, 2, 5)};
}

struct FaultCase {
    const char* name;
    std::vector<ExecRecord> tail; // after CleanStart()
    int faultIndex;               // record index of the fault
    FindingKind kind;
    const char* message;
};

int FindingLines(const std::vector<std::string>& log) {
    int n = 0;
    for (const std::string& line : log)
        n += line.rfind("Kerfo finding: ", 0) == 0;
    return n;
}

} // namespace

TEST(CrashCheckTest, ACleanJobHasNoFinding) {
    CheckRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Play(CleanStart()));
    EXPECT_TRUE(rig.Findings().empty());
    for (const auto& s : rig.view.status)
        EXPECT_NE(s.second, kFindingColour) << s.first;
    EXPECT_EQ(FindingLines(rig.host.log), 0);
}

TEST(CrashCheckTest, EachFaultGivesItsOneFindingAtItsLine) {
    const FaultCase cases[] = {
        {"rapid",
         {Rapid(5, 8, 5), Rapid(5, 8, -1), Rapid(5, 8, 5)},
         6,
         FindingKind::RapidIntoStock,
         "Rapid into stock at line 16"},
        {"plunge",
         {Rapid(5, 8, 5), Line(5, 8, -2, 1, 1000), Rapid(5, 8, 5)},
         6,
         FindingKind::PlungeTooFast,
         "Plunge too fast at line 16"},
        {"no feed",
         {Rapid(5, 8, 5), Line(5, 8, -1, 1, 0), Rapid(5, 8, 5)},
         6,
         FindingKind::CutWithNoFeed,
         "Cut with no feed at line 16"},
        // Down slowly to 7 below the top, then sideways into stock that
        // stands 7 high beside a tip with 5 of flutes.
        {"flutes",
         {Rapid(5, 8, 5), Line(5, 8, -7, 1, 100), Line(9, 8, -7, 1, 100), Rapid(9, 8, 5)},
         7,
         FindingKind::DeeperThanFlutes,
         "Cut deeper than the flutes at line 17"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRig rig;
        std::vector<ExecRecord> records = CleanStart();
        records.insert(records.end(), c.tail.begin(), c.tail.end());
        ASSERT_NO_FATAL_FAILURE(rig.Play(records));
        ASSERT_EQ(rig.Findings().size(), 1u);
        const Finding& f = rig.Findings()[0];
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.moveIndex, c.faultIndex);
        EXPECT_EQ(f.firstFileLine, c.faultIndex + 10);
        EXPECT_EQ(f.lastFileLine, c.faultIndex + 10);
        EXPECT_EQ(f.firstInterpLine, c.faultIndex + 110);
        EXPECT_EQ(f.tool, 1);
        EXPECT_EQ(FindingMessage(f), c.message);
        EXPECT_TRUE(rig.view.Shown(c.message, kFindingColour));
        EXPECT_EQ(FindingLines(rig.host.log), 1);
        EXPECT_EQ(rig.host.Logged(FindingLogLine(f)), 1);
    }
}

TEST(CrashCheckTest, PositionsOfOneMoveMergeWithTheirTotals) {
    CheckRig rig;
    std::vector<ExecRecord> records = CleanStart();
    // One rapid through 4 cells of stock 2 deep, then another rapid move.
    records.push_back(Rapid(20, 8, 5));
    records.push_back(Line(20, 8, -2, 1, 100));
    records.push_back(Rapid(24, 8, -2));
    records.push_back(Rapid(24, 12, -2));
    records.push_back(Rapid(24, 12, 5));
    ASSERT_NO_FATAL_FAILURE(rig.Play(records));
    ASSERT_EQ(rig.Findings().size(), 2u);
    const Finding& first = rig.Findings()[0];
    EXPECT_EQ(first.kind, FindingKind::RapidIntoStock);
    EXPECT_EQ(first.firstFileLine, 17);
    EXPECT_EQ(first.positions, 4);
    EXPECT_DOUBLE_EQ(first.removedVolume, 8.0);
    EXPECT_DOUBLE_EQ(first.deepest, 2.0);
    EXPECT_NEAR(first.firstPosition.x(), 21.0, 1e-9);
    EXPECT_NEAR(first.lastPosition.x(), 24.0, 1e-9);
    EXPECT_EQ(rig.Findings()[1].firstFileLine, 18);
    EXPECT_EQ(rig.Findings()[1].positions, 4);
    EXPECT_EQ(FindingLines(rig.host.log), 2);
}

TEST(CrashCheckTest, PlungeRateRules) {
    struct Case {
        const char* name;
        ExecRecord move; // from (5, 8, 5)
        double plungeRate;
        bool found;
    } cases[] = {
        {"at the plunge rate", Line(5, 8, -2, 1, 300), 300.0, false},
        {"a rate of 0 is not checked", Line(5, 8, -2, 1, 5000), 0.0, false},
        // 1000 along a ramp of 6 down in 60 across: about 99.5 down.
        {"a gentle ramp", Line(65, 8, -1, 1, 1000), 300.0, false},
        {"a steep ramp", Line(6, 8, -2, 1, 1000), 300.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRig rig;
        rig.stock.tool.plungeRate = c.plungeRate;
        std::vector<ExecRecord> records = CleanStart();
        records.push_back(Rapid(5, 8, 5));
        records.push_back(c.move);
        records.push_back(Rapid(20, 20, 5));
        ASSERT_NO_FATAL_FAILURE(rig.Play(records));
        EXPECT_EQ(rig.job.m_check.Count(FindingKind::PlungeTooFast), c.found ? 1 : 0);
    }
}

TEST(CrashCheckTest, CribRatesComeInTheJobsUnitsPerMinute) {
    CToolClass t;
    t.fluteLength = 12.0;
    t.plungeRate = 5.0;
    t.feedType = kFeedMmPerSec;
    CheckTool c = CheckToolOf(t, 4);
    EXPECT_EQ(c.number, 4);
    EXPECT_DOUBLE_EQ(c.plungeRate, 300.0);
    EXPECT_DOUBLE_EQ(c.fluteLength, 12.0);
    t.feedType = kFeedInPerMin;
    t.plungeRate = 20.0;
    toJobUnits(t, true);
    c = CheckToolOf(t, 4);
    EXPECT_DOUBLE_EQ(c.plungeRate, 508.0);
    t.plungeRate = -3.0;
    t.fluteLength = 0.0;
    c = CheckToolOf(t, 4);
    EXPECT_EQ(c.plungeRate, 0.0) << "no rate: not checked";
    EXPECT_EQ(c.fluteLength, 0.0);
}

TEST(CrashCheckTest, AToolTheCribLacksIsOneFindingOverItsLines) {
    CheckRig rig;
    rig.stock.tool.number = -1;
    rig.view.requestedTool = 20;
    std::vector<ExecRecord> records = {Rapid(0, 0, 5),          Rapid(2, 2, 5),
                                       Line(2, 2, -1, 20, 200), Line(12, 2, -1, 20, 800),
                                       Rapid(12, 2, 5),         Rapid(14, 14, 5)};
    for (ExecRecord& r : records)
        r.tool = 20;
    ASSERT_NO_FATAL_FAILURE(rig.Play(records));
    ASSERT_EQ(rig.Findings().size(), 1u);
    const Finding& f = rig.Findings()[0];
    EXPECT_EQ(f.kind, FindingKind::ToolNotInCrib);
    EXPECT_EQ(f.tool, 20);
    // Only the positions below the top: the moves in the air are no finding.
    EXPECT_EQ(f.firstFileLine, 12);
    EXPECT_EQ(f.lastFileLine, 13);
    EXPECT_EQ(FindingMessage(f), "Tool not in the crib (T20) at lines 12-13");
    // The panel tells it once, with its cure, as playback meets it; the
    // finding's own line goes to the log only.
    EXPECT_TRUE(rig.view.Shown(MissingToolMessage(20), kFindingColour));
    EXPECT_FALSE(rig.view.Shown(FindingMessage(f), kFindingColour));
    EXPECT_EQ(std::count_if(rig.view.status.begin(), rig.view.status.end(),
                            [](const auto& s) { return s.second == kFindingColour; }),
              1);
}

TEST(CrashCheckTest, OffItFindsNothingAndTheStockMeasuresNothing) {
    CheckRig rig;
    rig.job.SetCrashCheck(false);
    std::vector<ExecRecord> records = CleanStart();
    records.push_back(Rapid(5, 8, -1));
    ASSERT_NO_FATAL_FAILURE(rig.Play(records));
    EXPECT_TRUE(rig.Findings().empty());
    EXPECT_EQ(rig.stock.measuredTicks, 0);
}

TEST(CrashCheckTest, OnlyTicksThatCanFindAreMeasured) {
    CheckRig rig;
    rig.stock.tool.fluteLength = 20.0;
    // Rapids above the stock, a slow plunge, a cut above the flutes:
    // nothing to measure.
    ASSERT_NO_FATAL_FAILURE(rig.Play(CleanStart()));
    EXPECT_EQ(rig.stock.measuredTicks, 0);
    const struct {
        const char* name;
        StepOrigin step;
        char measures;
    } cases[] = {
        {"feed below the top",
         {GLPoint(0, 0, -1), GLPoint(1, 0, -1), 0, 0, 0, false, 100.0},
         kMeasureNothing},
        {"rapid at the top",
         {GLPoint(0, 0, 0), GLPoint(0, 0, 1), 0, 0, 0, true, 5000.0},
         kMeasureNothing},
        {"rapid below the top",
         {GLPoint(0, 0, -0.5), GLPoint(0, 0, 1), 0, 0, 0, true, 5000.0},
         kMeasureCut},
        {"no feed", {GLPoint(0, 0, -0.5), GLPoint(1, 0, -0.5), 0, 0, 0, false, 0.0}, kMeasureCut},
        {"fast plunge",
         {GLPoint(0, 0, -0.5), GLPoint(0, 0, 0.5), 0, 0, 0, false, 400.0},
         kMeasureTip},
        {"below the flutes",
         {GLPoint(0, 0, -21), GLPoint(1, 0, -21), 0, 0, 0, false, 100.0},
         kMeasureCut},
        {"fast plunge below the flutes",
         {GLPoint(0, 0, -21), GLPoint(0, 0, -20), 0, 0, 0, false, 400.0},
         kMeasureTip | kMeasureCut},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.job.m_check.Measures(c.step, rig.stock.tool, 0.0), c.measures) << c.name;
}

// Rapids into the stock on three moves in a row are one group: the status
// panel shows one line for it, which grows, not a line per move.
TEST(CrashCheckTest, AGrowingGroupKeepsOneStatusLine) {
    CheckRig rig;
    std::vector<ExecRecord> records = CleanStart();
    for (const ExecRecord& r : {Rapid(14, 2, -1), Rapid(16, 2, -1), Rapid(18, 2, -1)})
        records.push_back(r);
    rig.Play(records);
    std::vector<std::string> findingLines;
    for (const auto& s : rig.view.status)
        if (s.first.rfind("Rapid into stock", 0) == 0)
            findingLines.push_back(s.first);
    EXPECT_EQ(findingLines, std::vector<std::string>{"Rapid into stock at lines 15-17 (3 moves)"});
}

TEST(CrashCheckTest, AResetForgetsTheFindings) {
    CheckRig rig;
    std::vector<ExecRecord> records = CleanStart();
    records.push_back(Rapid(5, 8, -1));
    records.push_back(Rapid(5, 8, 5));
    ASSERT_NO_FATAL_FAILURE(rig.Play(records));
    ASSERT_EQ(rig.Findings().size(), 1u);
    rig.job.OnReset();
    EXPECT_TRUE(rig.Findings().empty());
    EXPECT_TRUE(rig.job.m_pointOrigins.empty());
}
