// The job model's stock link over the engine's stock block. Header-only: only
// code built with OpenGL includes it.
#pragma once

#include <vector>

#include "engine/SimBlock3d.h"
#include "sim/SimLinks.h"

class SimBlockStockLink : public StockLink {
public:
    explicit SimBlockStockLink(CSimBlock3d& block) : block_(block) {}

    void Tick(std::vector<GLPoint>& points) override { block_.Tick(points); }
    bool IsBuilding() const override { return block_.building; }
    double GetCellSize() const override { return block_.CellSize(); }
    void SetBottom(double z) override { block_.SetBottom(z); }
    void SetResolution(int index) override { block_.SetResolution(index); }
    void Setup(const GLBox& extents) override { block_.Setup(extents); }

private:
    CSimBlock3d& block_;
};
