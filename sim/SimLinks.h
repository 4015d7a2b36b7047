// The narrow links through which the job model reaches the host, the
// simulator dialog with its display, and the stock block. The plug-in's host
// binding, the dialog and the engine each implement one; tests fake them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/GLPoint.h"
#include "sim/CrashCheck.h"

// Status colours as Windows RGB values, red in the low byte.
inline constexpr std::uint32_t kStatusBlack = 0x000000;
inline constexpr std::uint32_t kStatusBlue = 0xFF0000;

// The host's core operations the job model uses.
class HostLink {
public:
    virtual ~HostLink() = default;
    // Record index (from 0) of the executed job. 0: *record points at the 68
    // bytes, valid until the next call; non-zero: there is no such record.
    virtual int ToolPathGetExecution(int index, const void** record) = 0;
    // An interpreter variable (4006: 210.0 when the job is metric). 0 on success.
    virtual int CntlGetPoundVar(int variable, double* value) = 0;
    // One line to the host's log.
    virtual void LogToHost(const std::string& text) = 0;
};

// What the job model needs of the simulator dialog and its stock display.
class SimViewLink {
public:
    virtual ~SimViewLink() = default;

    // Dialog: a coloured message on the display's status panel.
    virtual void ShowStatus(const std::string& text, std::uint32_t colour) = 0;
    // Dialog: a message that says more of what an earlier one said (a group
    // of findings that grew) takes its place as the newest, instead of
    // standing beside it.
    virtual void ReplaceStatus(const std::string& earlier, const std::string& text,
                               std::uint32_t colour) {
        (void)earlier;
        ShowStatus(text, colour);
    }
    // Dialog: the check boxes (Pause, Reverse, "what if") take the members' values.
    virtual void UpdateData(bool saveAndValidate) = 0;
    // Dialog: the index selected in the Resolution combo box (0 Low .. 3 Extreme).
    virtual int GetResolution() const = 0;

    // Display: the G-code number of the tool shown and cut with.
    virtual int GetRequestedTool() const = 0;
    virtual void SetRequestedTool(int tool) = 0;
    // Display: the tool-path drawing must be compiled again for these extents.
    virtual void SetRebuildPath(bool rebuild) = 0;
    virtual void SetExtents(const GLBox& extents) = 0;
    // Display: where its tool object stands.
    virtual void SetToolPosition(const GLPoint& position) = 0;
    // Display: the status panel fades its oldest message one step.
    virtual void FadeStep() = 0;
    // Display: repaint.
    virtual void Invalidate() = 0;
};

// What the job model needs of the stock block and its depth grid.
class StockLink {
public:
    virtual ~StockLink() = default;
    // Cuts the tool along the points stepped in the previous tick; empties
    // the list when it has cut them.
    virtual void Tick(std::vector<GLPoint>& points) = 0;
    // True while the block is still creating its cells.
    virtual bool IsBuilding() const = 0;
    // World size of one depth-grid cell: the step length of playback.
    virtual double GetCellSize() const = 0;
    virtual void SetBottom(double z) = 0;
    virtual void SetResolution(int index) = 0;
    virtual void Setup(const GLBox& extents) = 0;

    // For the crash check. The next Tick measures at each of its points
    // what the point's entry of wanted asks (kMeasure flags).
    virtual void MeasureNextTick(const std::vector<char>& /*wanted*/) {}
    // The figures of the points the last Tick cut, one per point in their
    // order (what was not asked for left as nothing cut); empty when it cut
    // nothing or measured nothing.
    virtual const std::vector<PositionCut>& LastCuts() const { return noCuts_; }
    // The tool the stock cuts with, in the job's units; number -1 when the
    // crib lacks the tool asked for.
    virtual CheckTool ToolInUse() const { return CheckTool(); }
    // No stock is higher than this (job units): the top of the stock.
    virtual double StockTop() const { return 0.0; }
    // The job of these extents is cut from a cylinder turned by A, not from
    // a flat block: it need not move Y, and the tool starts where the job
    // does (the origin lies inside the cylinder).
    virtual bool Turned(const GLBox& /*extents*/) const { return false; }

    // Whether the block has a tool to cut with (the crib holds the number
    // asked for).
    virtual bool HasTool() const { return true; }
    // Lets go of the tool in use (it was deleted from the crib): the next
    // Tick looks the number asked for up in the crib again.
    virtual void DropTool() {}

private:
    std::vector<PositionCut> noCuts_;
};
