// A whole job played through the job model and the stock block with no
// window: the job is read by the stand-in host core, the tool crib from a
// tool database, and the playback runs the timer's own tick (CSimJob::OnTimer)
// at speed 100 back to back until the end of the job pauses it. Afterwards the
// depth grid and the cells hold the cut stock for the summary and the exports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/SimBlock3d.h"
#include "engine/StockMesh.h"
#include "sim/SimBlockLink.h"
#include "sim/SimJob.h"
#include "sim/StockChooser.h"
#include "sim/headless/HeadlessText.h"
#include "sim/headless/HeadlessLinks.h"
#include "sim/headless/HeightMapPng.h"

// The stock link of the run: the job model's stock goes to the stock block,
// unless a stock box of the user's stands in for the job's extents.
class HeadlessStockLink : public SimBlockStockLink {
public:
    using SimBlockStockLink::SimBlockStockLink;
    void SetBottom(double z) override { SimBlockStockLink::SetBottom(hasBox ? box.min.z() : z); }
    void Setup(const GLBox& extents) override { SimBlockStockLink::Setup(hasBox ? box : extents); }

    bool hasBox = false;
    GLBox box;
};

class HeadlessSim {
public:
    explicit HeadlessSim(int resolution);
    ~HeadlessSim();
    HeadlessSim(const HeadlessSim&) = delete;
    HeadlessSim& operator=(const HeadlessSim&) = delete;

    // Fills g_toolCrib from a tool database. False with the reason when the
    // file cannot be read or holds no tool; a damaged file that still gave
    // tools sets warning.
    bool LoadTools(const std::string& path, std::string& error, std::string* warning = nullptr);
    // The host reads the G-code (a file, or text standing for a file name),
    // then the job model loads its records as the simulator does when it opens.
    bool LoadJob(const std::string& path, std::string& error);
    bool LoadJobText(const std::string& text, const std::string& name, std::string& error);

    // Cuts the stock box instead of the job's extents (call before LoadJob).
    // False with the reason for a box that is empty, not finite, or whose
    // bottom is not below the stock top Z = 0 or whose top is below it.
    bool SetStock(const GLBox& box, std::string& error);
    // Cuts this cylinder (a turned stock about X) whatever the job (call
    // before LoadJob); a job that turns A is cut from a cylinder anyway.
    bool SetCylinder(const RotaryCylinder& cylinder, std::string& error);
    // The job is carved from the turned cylinder.
    bool Rotary() const { return chooser.Rotary(); }

    // G-code tool numbers of the moves that can cut (any arc, any straight
    // move starting or ending below the stock top: Z = 0, or a cylinder's
    // radius), in order of first use. Moves before the job's first T word
    // carry a number the job never named: they are left out, and cutsUnnamed
    // (when given) tells whether one can cut.
    std::vector<int> CuttingTools(bool* cutsUnnamed = nullptr) const;
    // False naming every tool number the crib lacks: the job's cutting tools,
    // or with whatIf >= 0 only that one.
    bool CheckTools(int whatIf, std::string& error) const;
    // A job that cuts before its first T word cuts those moves with the
    // crib's T0 when it holds one, else with the crib's first tool (with
    // whatIf >= 0 every move is cut with that tool and nothing stands in).
    // Returns the crib index of the tool that cuts them, or -1 when no such
    // move cuts; the stand-in is added to the crib as number 0 for the run.
    int StandInForUnnamedTool(int whatIf);

    // Plays the job from the start to its end. whatIf >= 0 cuts everything
    // with the crib tool of that G-code number, as the Tool Crib's "what if"
    // selection does. progress, when set, is called now and then with the
    // fraction of records done. False with the reason when playback cannot
    // go on (no depth grid, or the tool stops moving).
    using Progress = std::function<void(double fraction)>;
    bool Run(int whatIf, const Progress& progress, std::string& error);

    // The job lines of the simulator's overlay (SimOverlay): "Linear units",
    // the cut time, "Extents:", the two extent lines and "Total Lines".
    std::vector<std::string> JobLines() const;
    // Volume between Z = 0 and the depth grid, down to the stock bottom at
    // most, in the job's unit cubed.
    double RemovedVolume() const;
    // Volume of the uncut stock over the depth grid's area, down to its bottom.
    double StockVolume() const;
    // The depth grid as last read back (empty without one).
    DepthGrid Grid() const;
    // Its heights for the STL, kept in store, down to the stock bottom.
    StockHeights Heights(std::vector<float>& store) const;
    const char* UnitName() const { return g_bMetric ? "mm" : "in"; }
    // The depth grid's true step for the summary ("step 0.97678 mm", or
    // "step X .. Y .. mm" when the sides differ), saying when the pixel was
    // enlarged to hold the grid to its bounds.
    std::string StepText() const;

    CoreHostLink host;
    HeadlessView view;
    CSimBlock3d block;
    HeadlessStockLink stock;
    RotaryStockLink rotary;
    StockChooser chooser;
    CSimJob job;

    // Figures of the last Run.
    std::int64_t steps = 0;
    std::int64_t ticks = 0;
    double wallSeconds = 0.0;
    // Where the stock block's ticks spent it, in seconds.
    double renderSeconds = 0.0;
    double readBackSeconds = 0.0;
    double refreshSeconds = 0.0;
    // G-code numbers the stock block cut with, in order of first use.
    std::vector<int> toolsUsed;

private:
    // One timer tick, with its figures.
    void Tick();
    bool FinishLoad(int hostResult, std::string& error);
};
