// The crash check: while the job plays, every position the cutter cuts is
// looked at for what would break a tool or ruin the part on the machine (a
// rapid into the stock, a plunge faster than the tool allows, material above
// the flutes, a cut with no feed, a tool the crib lacks). Positions of one
// move with the same finding make one finding, so a rapid through the stock
// is reported once with its totals. No engine and no window here: the job
// model hands in what the stock block measured at each position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/GLPoint.h"

class CToolClass;

enum class FindingKind : int {
    RapidIntoStock = 1,
    PlungeTooFast = 2,
    DeeperThanFlutes = 3,
    CutWithNoFeed = 4,
    ToolNotInCrib = 5,
};
inline constexpr int kFindingKinds = 5;

// One stepped position with the move it belongs to, taken when it was stepped.
struct StepOrigin {
    GLPoint at;                 // the position
    GLPoint from;               // where the tool stood before this step
    std::int32_t moveIndex = 0; // record index in the job
    std::int32_t fileLine = 0;
    std::int32_t interpLine = 0;
    bool rapid = false; // record flag bit 1
    double feed = 0.0;  // job units per minute, as the record gives it
    int tool = 0;       // G-code tool number of the move
};

// What the cutter did to the stock at one position, measured by the stock
// block against the surface just before that position cut.
struct PositionCut {
    double removedVolume = 0.0;   // job units cubed
    double deepestLowering = 0.0; // the most it lowered any grid point
    // The highest stock within the cutter's radius before it cut; below
    // any tip when nothing was there.
    double highestMaterial = -1.0e30;
    // The stock under the tip's centre just before it came: a tip below it
    // goes down into the stock. Below any tip when not measured.
    double surfaceUnderTip = -1.0e30;
};

// What the stock block is to measure at a point of its next tick (flags).
enum : char {
    kMeasureNothing = 0,
    kMeasureTip = 1, // surfaceUnderTip
    kMeasureCut = 2, // removedVolume, deepestLowering, highestMaterial
};

// The tool in use as the check needs it, in the job's units.
struct CheckTool {
    int number = -1;         // G-code tool number; -1: the crib lacks it
    double fluteLength = 0;  // 0: not checked
    double plungeRate = 0.0; // job units per minute; 0: not checked
};
// The crib tool (already converted to the job's units) as the check needs
// it. A plunge rate given per second is turned into one per minute, as the
// job's feeds are.
CheckTool CheckToolOf(const CToolClass& jobUnitsTool, int number);

struct Finding {
    FindingKind kind = FindingKind::RapidIntoStock;
    std::int32_t moveIndex = 0;
    std::int32_t firstFileLine = 0;
    std::int32_t lastFileLine = 0;
    std::int32_t firstInterpLine = 0;
    std::int32_t lastInterpLine = 0;
    GLPoint firstPosition;
    GLPoint lastPosition;
    int tool = 0;
    int positions = 0;
    double removedVolume = 0.0; // total over the positions
    double deepest = 0.0;       // deepest lowering of the grid
    // The stock's surface under the tip where the finding began, and the
    // lowest tip: how deep the move went into the stock.
    double surfaceZ = 0.0;
    double lowestZ = 0.0;
    // Plunge too fast: the fastest downward speed and the tool's plunge rate
    // (job units per minute). Deeper than the flutes: the most material
    // reached above the flutes.
    double downSpeed = 0.0;
    double plungeRate = 0.0;
    double aboveFlutes = 0.0;
    double fluteLength = 0.0; // the tool's, for a finding deeper than the flutes
    double feed = 0.0;
};

class CrashCheck {
public:
    // Below this a lowering, a volume or a height difference is the grid's
    // rounding, not a cut (job units).
    static constexpr double kHeightTolerance = 1e-4;

    // What must be measured at the position for the findings it can give
    // when cut with the tool, the stock being nowhere higher than top
    // (kMeasure flags). A position whose tip is at or above the top cuts
    // nothing; an ordinary feed above the flutes finds nothing whatever it
    // cuts; a descent faster than the plunge rate needs only the tip.
    char Measures(const StepOrigin& step, const CheckTool& tool, double top) const;
    // One position that the stock block cut with the tool.
    void Check(const StepOrigin& step, const PositionCut& cut, const CheckTool& tool);
    // One position that was not cut because the crib has no tool of that number.
    void MissingTool(const StepOrigin& step, int tool);
    // Forgets every finding (a new run of the job).
    void Clear();

    const std::vector<Finding>& Findings() const { return findings_; }
    // Indexes of the findings opened since the last call.
    std::vector<std::size_t> TakeNew();
    // How many findings there are of that kind.
    int Count(FindingKind kind) const;
    // The status message of the group the finding belongs to as the findings
    // come in: "Plunge too fast at lines 12-40 (6 moves)". Findings of one
    // kind and tool join while no move has findings of other kinds only
    // (the final groups, with findings finer than the grid left out, are
    // GroupFindings').
    std::string GroupMessage(std::size_t index) const;
    // Index of the first finding of the live group the finding belongs to
    // (the group's name while it grows); the finding's own index when unknown.
    std::size_t GroupOf(std::size_t index) const {
        return index < groupFirst_.size() ? groupFirst_[index] : index;
    }

    // Off: Check and MissingTool do nothing (to measure what the check costs).
    bool enabled = true;

private:
    // Extends the open finding of that kind when it is the same move (for a
    // missing tool: the same tool, stretch unbroken), else opens a new one.
    Finding& Note(FindingKind kind, const StepOrigin& step, int tool);
    void CloseOpen(FindingKind kind);
    // Puts the new finding at index into its live group.
    void JoinGroup(std::size_t index);

    std::vector<Finding> findings_;
    // Index of the open finding of each kind, or -1.
    std::int64_t open_[kFindingKinds] = {-1, -1, -1, -1, -1};
    std::size_t reported_ = 0;
    // The live groups: per finding the index of its group's first finding,
    // per first finding the group's moves; per kind the open group and the
    // first move since it with a finding of another kind (-1: none).
    std::vector<std::size_t> groupFirst_;
    std::vector<int> groupMoves_;
    std::int64_t liveGroup_[kFindingKinds] = {-1, -1, -1, -1, -1};
    std::int64_t otherKindMove_[kFindingKinds] = {-1, -1, -1, -1, -1};
};

// The kind's name as the messages say it: "Rapid into stock".
const char* FindingKindName(FindingKind kind);
// The overlay message: "Rapid into stock at line 123" ("at lines 12-14" when
// it spans lines).
std::string FindingMessage(const Finding& finding);
// The host-log line: the message with interpreter line, tool and position.
std::string FindingLogLine(const Finding& finding);
// The message's colour: red, as a Windows RGB value (red in the low byte).
inline constexpr std::uint32_t kFindingColour = 0x0000FF;
