/*
 * Turns the cut figures of each played position into findings. Measures tells the stock block
 * which figures a position needs, and Check and MissingTool sort each position into kinds. Note
 * either extends the open finding of that kind or appends a new one. Each new finding joins a live
 * group through JoinGroup, and GroupMessage reads that group to sum up runs of moves. TakeNew
 * hands out the findings appended since its last call, and Clear resets all of this for a new run.
 */
#include "sim/CrashCheck.h"

#include <algorithm>
#include <cmath>

#include "geometry/TextFormat.h"
#include "tools/ToolClass.h"

namespace {

constexpr double kSecondsPerMinute = 60.0;
// A feed at most this much above the plunge rate is the plunge rate written
// with fewer digits.
constexpr double kFeedRounding = 1e-6;

// FindingKind starts at 1, so RapidIntoStock maps to slot 0 and ToolNotInCrib to slot 4 of the
// per-kind arrays. The kind must be one of the five.
std::size_t KindSlot(FindingKind kind) {
    return static_cast<std::size_t>(static_cast<int>(kind) - 1);
}

// How fast the step from `from` to p goes down, at the given feed (0 when it
// does not go down).
double DownSpeed(const GLPoint& from, const GLPoint& p, double feed) {
    // The feed is scaled by the downward share of the step's length. For a step from (0,0,0) to
    // (3,0,-4) at feed 500: length 5, so 500*4/5 = 400. A zero or NaN length, or a level or rising
    // step, gives 0.
    const GLPoint d = p - from;
    const double length = d.length();
    if (!(length > 0.0) || !(d.z() < 0.0))
        return 0.0;
    return feed * (-d.z()) / length;
}

} // namespace

CheckTool CheckToolOf(const CToolClass& tool, int number) {
    CheckTool t;
    t.number = number;
    // A flute length of zero or less becomes 0, which means unchecked.
    t.fluteLength = tool.fluteLength > 0.0 ? tool.fluteLength : 0.0;
    // Job feeds are per minute; a crib rate in "mm/sec" keeps its time unit
    // through the unit conversion.
    const double perMinute = tool.feedType == kFeedMmPerSec ? kSecondsPerMinute : 1.0;
    // A plunge of 5 per second becomes 300 per minute. A rate of zero or less stays 0, which means
    // unchecked.
    t.plungeRate = tool.plungeRate > 0.0 ? tool.plungeRate * perMinute : 0.0;
    return t;
}

char CrashCheck::Measures(const StepOrigin& step, const CheckTool& tool, double top) const {
    if (!enabled || !(step.at.z() < top))
        return kMeasureNothing;
    // A rapid or a cut with no feed is judged only by deepestLowering, so only the cut figures are
    // needed.
    if (step.rapid || !(step.feed > 0.0))
        return kMeasureCut;
    char what = kMeasureNothing;
    // This is the same test Check uses for PlungeTooFast. With a plunge rate of 300, a descent
    // above 300.0003 counts.
    if (tool.plungeRate > 0.0 &&
        DownSpeed(step.from, step.at, step.feed) > tool.plungeRate * (1.0 + kFeedRounding))
        what |= kMeasureTip;
    // Material above the flutes is possible only when the top of the flutes lies below the stock's
    // top.
    if (tool.fluteLength > 0.0 && step.at.z() + tool.fluteLength + kHeightTolerance < top)
        what |= kMeasureCut;
    return what;
}

void CrashCheck::Check(const StepOrigin& step, const PositionCut& cut, const CheckTool& tool) {
    if (!enabled)
        return;
    // A cut position ends a stretch of positions that had no tool.
    CloseOpen(FindingKind::ToolNotInCrib);
    const bool cuts = cut.deepestLowering > kHeightTolerance;
    const bool tipIn = cut.surfaceUnderTip > step.at.z() + kHeightTolerance;
    if (!cuts && !tipIn)
        return;

    // Note has just opened a fresh finding when positions is 1, so that position sets the surface
    // and the starting lowest tip. Later positions only add volume and widen the extremes.
    auto add = [&](Finding& f, double surface) {
        if (f.positions == 1) {
            f.surfaceZ = surface;
            f.lowestZ = step.at.z();
        }
        f.removedVolume += cut.removedVolume;
        f.deepest = std::max(f.deepest, cut.deepestLowering);
        f.lowestZ = std::min(f.lowestZ, step.at.z());
    };
    // The top of the stock the cut lowered. A tip at -2 with a lowering of 0.5 gives -1.5.
    const double surface = step.at.z() + cut.deepestLowering;
    const bool fed = step.feed > 0.0; // not a number counts as no feed
    // At most one of rapid, no feed or plunge applies to a position, with rapid taking precedence.
    if (step.rapid) {
        if (cuts)
            add(Note(FindingKind::RapidIntoStock, step, tool.number), surface);
    } else if (!fed) {
        if (cuts)
            add(Note(FindingKind::CutWithNoFeed, step, tool.number), surface);
    } else if (tool.plungeRate > 0.0 && tipIn) {
        // The tip goes down into the stock: how fast?
        const double down = DownSpeed(step.from, step.at, step.feed);
        if (down > tool.plungeRate * (1.0 + kFeedRounding)) {
            Finding& f = Note(FindingKind::PlungeTooFast, step, tool.number);
            add(f, cut.surfaceUnderTip);
            f.downSpeed = std::max(f.downSpeed, down);
            f.plungeRate = tool.plungeRate;
        }
    }
    // This runs apart from the branch above, so a rapid can also be deeper than the flutes. With
    // the tip at -5, flutes of 3 and material at -1: above = -1 - (-2) = 1.
    if (cuts && tool.fluteLength > 0.0) {
        const double above = cut.highestMaterial - (step.at.z() + tool.fluteLength);
        if (above > kHeightTolerance) {
            Finding& f = Note(FindingKind::DeeperThanFlutes, step, tool.number);
            add(f, surface);
            f.aboveFlutes = std::max(f.aboveFlutes, above);
            f.fluteLength = tool.fluteLength;
        }
    }
}

void CrashCheck::MissingTool(const StepOrigin& step, int tool) {
    if (!enabled)
        return;
    // Nothing is closed here, so consecutive positions missing the same tool extend one finding.
    Note(FindingKind::ToolNotInCrib, step, tool);
}

Finding& CrashCheck::Note(FindingKind kind, const StepOrigin& step, int tool) {
    std::int64_t& open = open_[KindSlot(kind)];
    if (open >= 0) {
        Finding& f = findings_[static_cast<std::size_t>(open)];
        // A missing tool spans moves until the job cuts again or changes
        // tool; every other finding belongs to one move.
        const bool same =
            kind == FindingKind::ToolNotInCrib ? f.tool == tool : f.moveIndex == step.moveIndex;
        if (same) {
            f.lastFileLine = step.fileLine;
            f.lastInterpLine = step.interpLine;
            f.lastPosition = step.at;
            ++f.positions;
            return f;
        }
    }
    // The reference returned holds only until the next finding is appended to findings_.
    Finding f;
    f.kind = kind;
    f.moveIndex = step.moveIndex;
    f.firstFileLine = f.lastFileLine = step.fileLine;
    f.firstInterpLine = f.lastInterpLine = step.interpLine;
    f.firstPosition = f.lastPosition = step.at;
    f.tool = tool;
    f.positions = 1;
    // The feed is that of the finding's first position.
    f.feed = step.feed;
    findings_.push_back(f);
    open = static_cast<std::int64_t>(findings_.size() - 1);
    // This runs right after push_back, so groupFirst_ keeps one entry per finding, at the same
    // index.
    JoinGroup(findings_.size() - 1);
    return findings_.back();
}

// A finding joins the live group of its kind when the group's first finding has the same tool, and
// no other kind was found since, or the first such finding was in this same move. Example: a
// plunge at move 10 starts a group, and a rapid at move 12 sets the plunge marker to 12. A plunge
// at move 15 then starts a new group; had the rapid been at move 15, it would join.
void CrashCheck::JoinGroup(std::size_t index) {
    const Finding& f = findings_[index];
    const std::size_t slot = KindSlot(f.kind);
    const std::int64_t live = liveGroup_[slot];
    const std::int64_t other = otherKindMove_[slot];
    const bool joins = live >= 0 && findings_[static_cast<std::size_t>(live)].tool == f.tool &&
                       (other < 0 || other == f.moveIndex);
    if (joins) {
        groupFirst_.push_back(static_cast<std::size_t>(live));
        // The group's count lives at its first finding. The 1 pushed below is read only if this
        // finding starts a group.
        ++groupMoves_[static_cast<std::size_t>(live)];
    } else {
        groupFirst_.push_back(index);
        liveGroup_[slot] = static_cast<std::int64_t>(index);
    }
    groupMoves_.push_back(1);
    otherKindMove_[slot] = -1;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kFindingKinds); ++k)
        if (k != slot && otherKindMove_[k] < 0)
            otherKindMove_[k] = f.moveIndex;
}

std::string CrashCheck::GroupMessage(std::size_t index) const {
    if (index >= findings_.size() || index >= groupFirst_.size())
        return "";
    const std::size_t first = groupFirst_[index];
    // This is the group's count now, not when the finding came in.
    const int moves = groupMoves_[first];
    if (moves <= 1)
        return FindingMessage(findings_[index]);
    Finding span = findings_[first];
    span.lastFileLine = findings_[index].lastFileLine;
    return FindingMessage(span) + FormatText(" (%d moves)", moves);
}

void CrashCheck::CloseOpen(FindingKind kind) {
    open_[KindSlot(kind)] = -1;
}

// enabled is left as it is.
void CrashCheck::Clear() {
    findings_.clear();
    std::fill(std::begin(open_), std::end(open_), -1);
    reported_ = 0;
    groupFirst_.clear();
    groupMoves_.clear();
    std::fill(std::begin(liveGroup_), std::end(liveGroup_), -1);
    std::fill(std::begin(otherKindMove_), std::end(otherKindMove_), -1);
}

std::vector<std::size_t> CrashCheck::TakeNew() {
    std::vector<std::size_t> fresh;
    // Advancing reported_ to the end means each index is handed out once.
    for (; reported_ < findings_.size(); ++reported_)
        fresh.push_back(reported_);
    return fresh;
}

int CrashCheck::Count(FindingKind kind) const {
    return static_cast<int>(std::count_if(findings_.begin(), findings_.end(),
                                          [kind](const Finding& f) { return f.kind == kind; }));
}

const char* FindingKindName(FindingKind kind) {
    switch (kind) {
    case FindingKind::RapidIntoStock:
        return "Rapid into stock";
    case FindingKind::PlungeTooFast:
        return "Plunge too fast";
    case FindingKind::DeeperThanFlutes:
        return "Cut deeper than the flutes";
    case FindingKind::CutWithNoFeed:
        return "Cut with no feed";
    case FindingKind::ToolNotInCrib:
        return "Tool not in the crib";
    }
    // Reached only by a value outside the five kinds.
    return "Finding";
}

std::string FindingMessage(const Finding& f) {
    std::string text = FindingKindName(f.kind);
    if (f.kind == FindingKind::ToolNotInCrib)
        text += FormatText(" (T%d)", f.tool);
    if (f.firstFileLine == f.lastFileLine)
        return text + FormatText(" at line %d", f.firstFileLine);
    return text + FormatText(" at lines %d-%d", f.firstFileLine, f.lastFileLine);
}

std::string FindingLogLine(const Finding& f) {
    const GLPoint& p = f.firstPosition;
    // Gives the position and interpreter line where the finding began.
    return FormatText("Kerfo finding: %s (interpreter line %d), tool T%d at X%.4f Y%.4f Z%.4f",
                      FindingMessage(f).c_str(), f.firstInterpLine, f.tool, p.x(), p.y(), p.z());
}
