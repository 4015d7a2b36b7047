// The crash check's findings as a reader takes them in: findings of one kind
// on moves that follow each other (or with only moves without any finding
// between) make one group with its line range, its worst figure and its
// count of moves; a finding smaller than the depth grid can show is counted
// as below the grid instead of reported. The window's overlay and kerfo-sim's
// report both show these groups.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "sim/CrashCheck.h"

// What the depth grid can show: a height difference of one step, a volume of
// one cell (one pixel's area, one step deep).
struct GridLimits {
    double step = 0.0;
    double cellVolume = 0.0;
    static GridLimits OfStep(double step) { return GridLimits{step, step * step * step}; }
};

// The headline figure of a finding and what it measures: the removed volume
// (rapid, no feed), the depth it went down (plunge), the material above the
// flutes (flutes); 0 for a missing tool.
double FindingAmount(const Finding& finding);
const char* FindingAmountName(FindingKind kind);
// Too small for the grid to show (a missing tool never is).
bool BelowGrid(const Finding& finding, const GridLimits& limits);

struct FindingGroup {
    FindingKind kind = FindingKind::RapidIntoStock;
    int tool = 0;
    int moves = 0;     // findings in the group, one per move
    int positions = 0; // positions over all of them
    std::int32_t firstFileLine = 0, lastFileLine = 0;
    std::int32_t firstInterpLine = 0, lastInterpLine = 0;
    GLPoint firstPosition, lastPosition;
    // The worst finding of the group: its figure (FindingAmount), line and place.
    double worst = 0.0;
    std::int32_t worstFileLine = 0;
    GLPoint worstPosition;
    // Totals and extremes over the group.
    double removedVolume = 0.0;
    double deepest = 0.0; // the most the tip went down into the stock
    double downSpeed = 0.0;
    double plungeRate = 0.0;
    double aboveFlutes = 0.0;
    double fluteLength = 0.0;
};

// Per tool, what drives its findings.
struct ToolDrivers {
    int tool = 0;
    double deepestCut = 0.0; // flute findings: the highest material over the tip
    double fluteLength = 0.0;
    double steepestPlunge = 0.0; // job units per minute
    double plungeRate = 0.0;
    bool flutes = false; // a flute finding set deepestCut
    bool plunges = false;
};

struct FindingGroups {
    std::vector<FindingGroup> groups; // in job order
    std::array<int, kFindingKinds> groupCount{};
    std::array<int, kFindingKinds> moveCount{}; // reported findings
    std::array<int, kFindingKinds> belowGrid{}; // findings not reported
    std::vector<ToolDrivers> tools;             // in order of first finding
    // Indexes into groups of one kind, worst first.
    std::vector<std::size_t> WorstFirst(FindingKind kind) const;
};

// Findings in the order the check made them (the job's order).
FindingGroups GroupFindings(const std::vector<Finding>& findings, const GridLimits& limits);

// The overlay's line for a group: "Plunge too fast at lines 12-40 (6 moves)".
std::string FindingGroupMessage(const FindingGroup& group);
