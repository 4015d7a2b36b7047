// Grouping the crash check's findings: runs of one kind on following moves
// (finding-free moves between allowed), broken by a move with findings of
// other kinds only or by another tool; findings finer than the grid counted,
// not reported; worst first; what drives each tool's findings.
#include <gtest/gtest.h>

#include "sim/FindingGroups.h"

namespace {

Finding Make(FindingKind kind, int move, double amount, int tool = 1) {
    Finding f;
    f.kind = kind;
    f.moveIndex = move;
    f.firstFileLine = f.lastFileLine = 100 + move;
    f.firstInterpLine = f.lastInterpLine = 90 + move;
    f.tool = tool;
    f.positions = 2;
    switch (kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        f.removedVolume = amount;
        break;
    case FindingKind::PlungeTooFast:
        f.surfaceZ = 0.0;
        f.lowestZ = -amount;
        f.downSpeed = 1000.0 + move;
        f.plungeRate = 300.0;
        break;
    case FindingKind::DeeperThanFlutes:
        f.aboveFlutes = amount;
        f.fluteLength = 12.0;
        break;
    case FindingKind::ToolNotInCrib:
        break;
    }
    return f;
}

const GridLimits kGrid = GridLimits::OfStep(0.1); // a cell holds 0.001

TEST(FindingGroups, RunsOfOneKindBecomeOneGroupWithRangeWorstAndCount) {
    using K = FindingKind;
    const std::vector<Finding> findings = {
        Make(K::PlungeTooFast, 1, 0.5), Make(K::PlungeTooFast, 2, 2.0),
        // move 3 has no finding: the run goes on
        Make(K::PlungeTooFast, 4, 1.0),
        // move 5 has only a flute finding: it ends the plunge run
        Make(K::DeeperThanFlutes, 5, 3.0), Make(K::PlungeTooFast, 6, 0.7),
        // both kinds on one move: neither run ends
        Make(K::DeeperThanFlutes, 6, 4.0),
        Make(K::PlungeTooFast, 7, 0.05),      // finer than one step: below the grid
        Make(K::DeeperThanFlutes, 8, 5.0, 2), // another tool: a new group
    };
    const FindingGroups g = GroupFindings(findings, kGrid);
    ASSERT_EQ(g.groups.size(), 4u);
    const FindingGroup& first = g.groups[0];
    EXPECT_EQ(first.kind, K::PlungeTooFast);
    EXPECT_EQ(first.moves, 3);
    EXPECT_EQ(first.positions, 6);
    EXPECT_EQ(first.firstFileLine, 101);
    EXPECT_EQ(first.lastFileLine, 104);
    EXPECT_DOUBLE_EQ(first.worst, 2.0);
    EXPECT_EQ(first.worstFileLine, 102);
    EXPECT_EQ(FindingGroupMessage(first), "Plunge too fast at lines 101-104 (3 moves)");
    EXPECT_EQ(g.groups[1].kind, K::DeeperThanFlutes);
    EXPECT_EQ(g.groups[1].moves, 2); // moves 5 and 6
    EXPECT_DOUBLE_EQ(g.groups[1].worst, 4.0);
    EXPECT_EQ(g.groups[2].kind, K::PlungeTooFast);
    EXPECT_EQ(g.groups[2].moves, 1);
    EXPECT_EQ(FindingGroupMessage(g.groups[2]), "Plunge too fast at line 106");
    EXPECT_EQ(g.groups[3].tool, 2);
    EXPECT_EQ(g.groupCount[1], 2);
    EXPECT_EQ(g.moveCount[1], 4);
    EXPECT_EQ(g.belowGrid[1], 1);
    EXPECT_EQ(g.groupCount[2], 2);

    const std::vector<std::size_t> worst = g.WorstFirst(K::PlungeTooFast);
    ASSERT_EQ(worst.size(), 2u);
    EXPECT_EQ(worst[0], 0u);

    ASSERT_EQ(g.tools.size(), 2u);
    EXPECT_EQ(g.tools[0].tool, 1);
    EXPECT_TRUE(g.tools[0].flutes && g.tools[0].plunges);
    EXPECT_DOUBLE_EQ(g.tools[0].deepestCut, 16.0); // 4 above 12 mm of flutes
    EXPECT_DOUBLE_EQ(g.tools[0].steepestPlunge, 1006.0);
    EXPECT_DOUBLE_EQ(g.tools[0].plungeRate, 300.0);
}

TEST(FindingGroups, FindingsFinerThanTheGridAreCountedNotReported) {
    using K = FindingKind;
    struct Case {
        K kind;
        double amount;
        bool below;
    };
    const Case cases[] = {
        {K::RapidIntoStock, 0.0, true},     {K::RapidIntoStock, 0.0009, true},
        {K::RapidIntoStock, 0.0011, false}, {K::CutWithNoFeed, 0.0005, true},
        {K::PlungeTooFast, 0.09, true},     {K::PlungeTooFast, 0.11, false},
        {K::DeeperThanFlutes, 0.05, true},  {K::DeeperThanFlutes, 0.2, false},
        {K::ToolNotInCrib, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SCOPED_TRACE(c.amount);
        const Finding f = Make(c.kind, 1, c.amount);
        EXPECT_EQ(BelowGrid(f, kGrid), c.below);
        const FindingGroups g = GroupFindings({f}, kGrid);
        EXPECT_EQ(g.groups.size(), c.below ? 0u : 1u);
    }
}

} // namespace

namespace {

StepOrigin Step(int move, bool rapid) {
    StepOrigin s;
    s.moveIndex = move;
    s.fileLine = s.interpLine = 9 + move;
    s.from = GLPoint(move, 0.0, 0.0, 0.0);
    s.at = GLPoint(move, 0.0, -1.0, 0.0);
    s.rapid = rapid;
    s.feed = rapid ? 5000.0 : 1000.0;
    s.tool = 1;
    return s;
}

// The window's status message shows the group a new finding joins.
TEST(FindingGroups, TheLiveStatusMessageNamesTheGroup) {
    CrashCheck check;
    CheckTool tool;
    tool.number = 1;
    tool.plungeRate = 100.0;
    PositionCut cut;
    cut.removedVolume = 1.0;
    cut.deepestLowering = 0.5;
    cut.highestMaterial = 0.0;
    cut.surfaceUnderTip = 0.0;
    const std::pair<int, bool> moves[] = {{1, true}, {2, true}, {3, false}, {4, true}};
    std::vector<std::string> shown;
    for (const auto& m : moves) {
        check.Check(Step(m.first, m.second), cut, tool);
        for (std::size_t index : check.TakeNew())
            shown.push_back(check.GroupMessage(index));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Rapid into stock at line 10", "Rapid into stock at lines 10-11 (2 moves)",
                         "Plunge too fast at line 12", "Rapid into stock at line 13"}));
    check.Clear();
    EXPECT_EQ(check.GroupMessage(0), "");
}

} // namespace
