// The job model's stock link over the engine's stock block. Header-only: only
// code built with OpenGL includes it.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/SimBlock3d.h"
#include "sim/CutMeasure.h"
#include "sim/SimLinks.h"
#include "sim/TipSurface.h"

class SimBlockStockLink : public StockLink {
public:
    explicit SimBlockStockLink(CSimBlock3d& block) : block_(block) {}

    void Tick(std::vector<GLPoint>& points) override {
        cuts_.clear();
        // What was asked holds for this tick only.
        asked_.swap(wanted_);
        wanted_.clear();
        asked_.resize(points.size(), kMeasureNothing);
        const bool tips = Asked(kMeasureTip);
        const bool figures = Asked(kMeasureCut);
        if (!(tips || figures) || points.empty() || block_.building || !block_.zmap) {
            block_.Tick(points);
            return;
        }
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        ticked_ = points;
        const StampGrid before = GridBefore();
        if (tips)
            tip_.Before(before, ticked_, Only(kMeasureTip));
        // The CPU pass tells what each position did as it stamps it; the
        // OpenGL pass cannot, so the part of the grid the tick can reach is
        // kept as it was and stamped afterwards with the cutter the tick used.
        const bool cpu = block_.GridBackend() == DepthGridBackend::Cpu;
        if (figures && !cpu)
            meter_.Before(before, ticked_, Reach());
        effects_.clear();
        if (figures && cpu)
            block_.zmap->passEffects = &effects_;
        const auto t1 = clock::now();
        block_.Tick(points);
        const auto t2 = clock::now();
        if (block_.zmap)
            block_.zmap->passEffects = nullptr;
        if (points.empty()) {
            cuts_.assign(ticked_.size(), PositionCut());
            if (figures && cpu && effects_.size() == ticked_.size())
                for (std::size_t k = 0; k < effects_.size(); ++k)
                    cuts_[k] = CutOf(effects_[k]);
            if (figures && !cpu)
                meter_.After(block_.cutter, ticked_, Only(kMeasureCut), cuts_);
            if (tips)
                tip_.After(meter_.EnvelopeOf(block_.cutter), ticked_, cuts_);
        }
        measureSeconds += std::chrono::duration<double>(t1 - t0 + (clock::now() - t2)).count();
    }
    bool IsBuilding() const override { return block_.building; }
    double GetCellSize() const override { return block_.CellSize(); }
    void SetBottom(double z) override { block_.SetBottom(z); }
    void SetResolution(int index) override { block_.SetResolution(index); }
    void Setup(const GLBox& extents) override { block_.Setup(extents); }

    void MeasureNextTick(const std::vector<char>& wanted) override { wanted_ = wanted; }
    const std::vector<PositionCut>& LastCuts() const override { return cuts_; }
    CheckTool ToolInUse() const override {
        return block_.toolInUse < 0 ? CheckTool() : CheckToolOf(block_.tool, block_.toolInUse);
    }
    bool HasTool() const override { return block_.toolInUse >= 0; }
    void DropTool() override {
        block_.toolInUse = -1;
        // Its name is no longer shown as the tool in use.
        block_.tool = CToolClass();
    }

    // Time spent measuring for the crash check beside the block's own (the
    // CPU pass's figures count in its render time).
    double measureSeconds = 0.0;

private:
    bool Asked(char what) const {
        return std::any_of(asked_.begin(), asked_.end(), [what](char w) { return w & what; });
    }
    std::vector<char> Only(char what) const {
        std::vector<char> only(asked_.size());
        for (std::size_t k = 0; k < asked_.size(); ++k)
            only[k] = (asked_[k] & what) != 0;
        return only;
    }
    // The grid's CPU copy; before the OpenGL pass's first read-back only its
    // size and place.
    StampGrid GridBefore() const {
        const ZMap& z = *block_.zmap;
        StampGrid g = block_.zmap->CpuGrid();
        if (!g.depth) {
            g.pixelsX = z.pixelsX;
            g.pixelsY = z.pixelsY;
            g.xMin = z.boxMin.x();
            g.yMin = z.boxMin.y();
            g.xMax = z.boxMax.x();
            g.yMax = z.boxMax.y();
            g.halfRange = z.depthNear;
        }
        return g;
    }
    // How far from a position the tick's cutter can reach: the tick may
    // change to any crib tool before it cuts.
    double Reach() const {
        double reach = std::max(meter_.Envelope().Reach(), block_.tool.diameter / 2.0);
        for (const CToolClass& t : g_toolCrib)
            reach = std::max(reach, t.diameter / 2.0 * lengthScale(t.metric, g_bMetric));
        return reach;
    }

    CSimBlock3d& block_;
    std::vector<char> wanted_; // for the next tick
    std::vector<char> asked_;  // for this one
    CutMeasure meter_;
    TipSurface tip_;
    std::vector<GLPoint> ticked_;
    std::vector<PositionCut> cuts_;
    std::vector<StampEffect> effects_;
};
