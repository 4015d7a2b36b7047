#include "sim/TipSurface.h"

#include <algorithm>
#include <cmath>

void TipSurface::Before(const StampGrid& grid, const std::vector<GLPoint>& points,
                        const std::vector<char>& wanted) {
    tips_.assign(points.size(), Tip());
    if (grid.pixelsX <= 0 || grid.pixelsY <= 0)
        return;
    const double pixelW = (grid.xMax - grid.xMin) / grid.pixelsX;
    const double pixelH = (grid.yMax - grid.yMin) / grid.pixelsY;
    if (!(pixelW > 0.0) || !(pixelH > 0.0))
        return;
    for (std::size_t k = 0; k < points.size() && k < wanted.size(); ++k) {
        if (!wanted[k])
            continue;
        Tip& t = tips_[k];
        t.wanted = true;
        double i = std::floor((points[k].x() - grid.xMin) / pixelW);
        double j = std::floor((points[k].y() - grid.yMin) / pixelH);
        // The stock is fitted to the job's path: a tip on its far edge (or
        // within a pixel of an edge) stands on its border pixel. Not a number
        // fails both tests too.
        if (!(i >= -1.0 && i <= grid.pixelsX) || !(j >= -1.0 && j <= grid.pixelsY))
            continue;
        i = std::clamp(i, 0.0, grid.pixelsX - 1.0);
        j = std::clamp(j, 0.0, grid.pixelsY - 1.0);
        t.x = grid.xMin + (i + 0.5) * pixelW;
        t.y = grid.yMin + (j + 0.5) * pixelH;
        const double depth = grid.depth ? grid.depth[static_cast<std::size_t>(j) * grid.pixelsX +
                                                     static_cast<std::size_t>(i)]
                                        : 0.5; // as primed: the top
        t.height = 2.0 * grid.halfRange * depth - grid.halfRange;
    }
}

void TipSurface::After(const CutterEnvelope& cutter, const std::vector<GLPoint>& points,
                       std::vector<PositionCut>& cuts) const {
    const std::size_t n = std::min({points.size(), cuts.size(), tips_.size()});
    for (std::size_t k = 0; k < n; ++k) {
        const Tip& t = tips_[k];
        if (!t.wanted)
            continue;
        double h = t.height;
        for (std::size_t j = 0; j < k && h > kNoStock; ++j) {
            const GLPoint& p = points[j];
            // Below the tip the cutter at j took everything down to its underside.
            h = std::min(h,
                         p.z() + cutter.HeightAt(cutter.FootprintRadius(t.x - p.x(), t.y - p.y())));
        }
        cuts[k].surfaceUnderTip = h;
    }
}
