/*
 * Groups the crash check's findings the way a reader takes them in. Findings too small for the
 * depth grid are only counted per kind. The rest are stably ordered by move and walked one move at
 * a time. Each kind keeps at most one open group: a move with findings of that kind extends it,
 * and a move with only other kinds closes it. A change of tool opens a new group. Extend folds
 * each finding's figures into its group, and per-tool drivers for flute and plunge findings are
 * gathered alongside.
 */
#include "sim/FindingGroups.h"

#include <algorithm>

#include "geometry/TextFormat.h"

namespace {

// Maps a kind's enum value v to slot v - 1 of the per-kind arrays, which hold kFindingKinds slots,
// so kinds are expected to run from 1 up.
std::size_t Slot(FindingKind kind) {
    return static_cast<std::size_t>(static_cast<int>(kind) - 1);
}

// How far the tip went below the surface: surfaceZ 0 and lowestZ -1.5 give 1.5.
double Depth(const Finding& f) {
    return f.surfaceZ - f.lowestZ;
}

// Where a finding is at its worst: a plunge at its deepest (its last
// position), anything else where it began.
GLPoint WorstPosition(const Finding& f) {
    return f.kind == FindingKind::PlungeTooFast ? f.lastPosition : f.firstPosition;
}

// Sets only the group's identity and start; counts and figures stay zero for Extend, which must
// follow for the same finding.
void Open(FindingGroup& g, const Finding& f) {
    g.kind = f.kind;
    g.tool = f.tool;
    g.firstFileLine = f.firstFileLine;
    g.firstInterpLine = f.firstInterpLine;
    g.firstPosition = f.firstPosition;
}

void Extend(FindingGroup& g, const Finding& f) {
    ++g.moves;
    g.positions += f.positions;
    g.lastFileLine = f.lastFileLine;
    g.lastInterpLine = f.lastInterpLine;
    g.lastPosition = f.lastPosition;
    const double amount = FindingAmount(f);
    // The first finding always sets the worst, even a figure of 0, so worstFileLine and
    // worstPosition are never left at their defaults; later ties keep the earlier finding.
    if (amount > g.worst || g.moves == 1) {
        g.worst = amount;
        g.worstFileLine = f.firstFileLine;
        g.worstPosition = WorstPosition(f);
    }
    g.removedVolume += f.removedVolume;
    g.deepest = std::max(g.deepest, Depth(f));
    g.downSpeed = std::max(g.downSpeed, f.downSpeed);
    g.plungeRate = std::max(g.plungeRate, f.plungeRate);
    g.aboveFlutes = std::max(g.aboveFlutes, f.aboveFlutes);
    g.fluteLength = std::max(g.fluteLength, f.fluteLength);
}

// Searches by tool number and appends an unseen tool, which keeps tools in order of first finding.
// A push_back invalidates earlier references, so each reference is used before the next call.
ToolDrivers& DriversOf(std::vector<ToolDrivers>& tools, int tool) {
    for (ToolDrivers& t : tools)
        if (t.tool == tool)
            return t;
    tools.push_back(ToolDrivers());
    tools.back().tool = tool;
    return tools.back();
}

} // namespace

double FindingAmount(const Finding& f) {
    switch (f.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return f.removedVolume;
    case FindingKind::PlungeTooFast:
        return Depth(f);
    case FindingKind::DeeperThanFlutes:
        return f.aboveFlutes;
    case FindingKind::ToolNotInCrib:
        break;
    }
    return 0.0;
}

const char* FindingAmountName(FindingKind kind) {
    switch (kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return "removed volume";
    case FindingKind::PlungeTooFast:
        return "depth into the stock";
    case FindingKind::DeeperThanFlutes:
        return "material above the flutes";
    case FindingKind::ToolNotInCrib:
        break;
    }
    return "none";
}

// With step 0.1, cellVolume is 0.001, so a rapid removing 0.0005 is below the grid, as is a plunge
// 0.05 deep.
bool BelowGrid(const Finding& f, const GridLimits& limits) {
    switch (f.kind) {
    case FindingKind::RapidIntoStock:
    case FindingKind::CutWithNoFeed:
        return f.removedVolume < limits.cellVolume;
    case FindingKind::PlungeTooFast:
        return Depth(f) < limits.step;
    case FindingKind::DeeperThanFlutes:
        return f.aboveFlutes < limits.step;
    case FindingKind::ToolNotInCrib:
        break;
    }
    return false;
}

FindingGroups GroupFindings(const std::vector<Finding>& findings, const GridLimits& limits) {
    FindingGroups out;
    // The job's order: by move, the check's order within a move.
    std::vector<std::size_t> order;
    // Below-grid findings never enter order, so they neither open nor close a group.
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (BelowGrid(findings[i], limits))
            ++out.belowGrid[Slot(findings[i].kind)];
        else
            order.push_back(i);
    }
    // Stable, so findings within one move keep the check's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return findings[a].moveIndex < findings[b].moveIndex;
    });

    // open[k] is the index in out.groups of kind k's current group, or -1; indexes rather than
    // pointers because groups grows.
    std::array<std::int64_t, kFindingKinds> open;
    open.fill(-1);
    for (std::size_t at = 0; at < order.size();) {
        // The findings of one move.
        std::size_t end = at;
        bool kinds[kFindingKinds] = {};
        // Moves with no reported finding are absent from order, so they close nothing: findings on
        // moves 3 and 7 with nothing between join one group.
        while (end < order.size() &&
               findings[order[end]].moveIndex == findings[order[at]].moveIndex) {
            kinds[Slot(findings[order[end]].kind)] = true;
            ++end;
        }
        // A move with findings of other kinds only ends a group.
        for (int k = 0; k < kFindingKinds; ++k)
            if (!kinds[k])
                open[static_cast<std::size_t>(k)] = -1;
        for (; at < end; ++at) {
            const Finding& f = findings[order[at]];
            std::int64_t& g = open[Slot(f.kind)];
            // A new group starts when the kind has none open or the open one belongs to another
            // tool.
            if (g < 0 || out.groups[static_cast<std::size_t>(g)].tool != f.tool) {
                out.groups.push_back(FindingGroup());
                Open(out.groups.back(), f);
                g = static_cast<std::int64_t>(out.groups.size() - 1);
                ++out.groupCount[Slot(f.kind)];
            }
            Extend(out.groups[static_cast<std::size_t>(g)], f);
            ++out.moveCount[Slot(f.kind)];

            ToolDrivers& t = DriversOf(out.tools, f.tool);
            if (f.kind == FindingKind::DeeperThanFlutes) {
                t.flutes = true;
                t.fluteLength = f.fluteLength;
                // Deepest cut is flute length plus material above, e.g. 10 + 2.5 = 12.5;
                // fluteLength and plungeRate take the latest finding's value, not a maximum.
                t.deepestCut = std::max(t.deepestCut, f.aboveFlutes + f.fluteLength);
            } else if (f.kind == FindingKind::PlungeTooFast) {
                t.plunges = true;
                t.plungeRate = f.plungeRate;
                t.steepestPlunge = std::max(t.steepestPlunge, f.downSpeed);
            }
        }
    }
    return out;
}

std::vector<std::size_t> FindingGroups::WorstFirst(FindingKind kind) const {
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i].kind == kind)
            picked.push_back(i);
    // Stable, so groups with equal worst figures stay in job order.
    std::stable_sort(picked.begin(), picked.end(), [&](std::size_t a, std::size_t b) {
        return groups[a].worst > groups[b].worst;
    });
    return picked;
}

std::string FindingGroupMessage(const FindingGroup& g) {
    std::string text = FindingKindName(g.kind);
    if (g.kind == FindingKind::ToolNotInCrib)
        text += FormatText(" (T%d)", g.tool);
    if (g.firstFileLine == g.lastFileLine)
        text += FormatText(" at line %d", g.firstFileLine);
    else
        text += FormatText(" at lines %d-%d", g.firstFileLine, g.lastFileLine);
    if (g.moves > 1)
        text += FormatText(" (%d moves)", g.moves);
    return text;
}
