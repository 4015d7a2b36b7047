// The job model's stock link over the engine's stock block. Header-only: only
// code built with OpenGL includes it.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/SimBlock3d.h"
#include "sim/CutMeasure.h"
#include "sim/SimLinks.h"

class SimBlockStockLink : public StockLink {
public:
    explicit SimBlockStockLink(CSimBlock3d& block) : block_(block) {}

    void Tick(std::vector<GLPoint>& points) override {
        cuts_.clear();
        const bool measure = measure_ && !points.empty() && !block_.building && block_.zmap;
        measure_ = false;
        if (!measure) {
            block_.Tick(points);
            return;
        }
        // The crash check's figures: the grid the tick can reach as it was
        // before, stamped afterwards with the cutter the tick used.
        if (block_.GridBackend() == DepthGridBackend::Cpu) {
            // The CPU pass tells what each position did as it stamps it.
            const std::size_t n = points.size();
            block_.zmap->passEffects = &effects_;
            effects_.clear();
            block_.Tick(points);
            block_.zmap->passEffects = nullptr;
            if (points.empty() && effects_.size() == n)
                for (const StampEffect& e : effects_)
                    cuts_.push_back(CutOf(e));
            return;
        }
        // The OpenGL pass cannot: the part of the grid the tick can reach is
        // kept as it was before, and stamped afterwards on the CPU with the
        // cutter the tick used.
        using clock = std::chrono::steady_clock;
        const auto t0 = clock::now();
        ticked_ = points;
        meter_.Before(GridBefore(), ticked_, Reach());
        const auto t1 = clock::now();
        block_.Tick(points);
        const auto t2 = clock::now();
        if (points.empty())
            meter_.After(block_.cutter, ticked_, wanted_, cuts_);
        measureSeconds += std::chrono::duration<double>(t1 - t0 + (clock::now() - t2)).count();
    }
    bool IsBuilding() const override { return block_.building; }
    double GetCellSize() const override { return block_.CellSize(); }
    void SetBottom(double z) override { block_.SetBottom(z); }
    void SetResolution(int index) override { block_.SetResolution(index); }
    void Setup(const GLBox& extents) override { block_.Setup(extents); }

    void MeasureNextTick(const std::vector<char>& wanted) override {
        measure_ = std::find(wanted.begin(), wanted.end(), 1) != wanted.end();
        wanted_ = wanted;
    }
    const std::vector<PositionCut>& LastCuts() const override { return cuts_; }
    CheckTool ToolInUse() const override {
        return block_.toolInUse < 0 ? CheckTool() : CheckToolOf(block_.tool, block_.toolInUse);
    }

    // Time spent measuring the cuts for the crash check, beside the block's own.
    double measureSeconds = 0.0;

private:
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
    bool measure_ = false;
    CutMeasure meter_;
    std::vector<GLPoint> ticked_;
    std::vector<char> wanted_;
    std::vector<PositionCut> cuts_;
    std::vector<StampEffect> effects_;
};
