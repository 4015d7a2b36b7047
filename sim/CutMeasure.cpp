/*
 * Copies the part of a depth grid that a tick's points can reach into its own buffer, then stamps
 * the points into that copy with a CPU stamp to get per-position cut figures. Before must run
 * ahead of the stock block's tick, so the kept depths are those from before the cut. After picks
 * the cutter envelope, rebuilding it from a solid only when the mesh differs from the last one.
 * Measure then turns the stamp's effects into PositionCut values. kept_.depth points into depths_,
 * and both persist between the two calls.
 */
#include "sim/CutMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/3dObject.h"

namespace {

// Pixels kept beyond the reach on every side, for rounding at the edges.
constexpr int kMarginPixels = 2;
// The depth of the stock's top, Z = 0, where a new grid stands.
constexpr float kPrimedDepth = 0.5f;

} // namespace

void CutMeasure::Before(const StampGrid& grid, const std::vector<GLPoint>& points, double reach) {
    kept_ = StampGrid();
    if (grid.pixelsX <= 0 || grid.pixelsY <= 0 || points.empty())
        return;
    // For xMin 0, xMax 100 and 200 pixels, the pitch is 0.5.
    const double pixelW = (grid.xMax - grid.xMin) / grid.pixelsX;
    const double pixelH = (grid.yMax - grid.yMin) / grid.pixelsY;
    if (!(pixelW > 0.0) || !(pixelH > 0.0))
        return;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    // When no point is finite, x0 stays infinite and the test below returns.
    for (const GLPoint& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue; // stamps nothing
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    if (!(x0 <= x1) || !(y0 <= y1))
        return;
    // Column of a world x, clamped to the grid (as a double first: a far
    // position must not overflow the integer).
    auto column = [&](double x, double pitch, double origin, int count) {
        // With pitch 0.5 and origin 0, x = 3.2 falls in column 6. Reach and the margin then widen
        // the window, which is clamped to the grid.
        const double c = std::floor((x - origin) / pitch);
        return static_cast<int>(std::clamp(c, -1.0, static_cast<double>(count)));
    };
    const double r = std::isfinite(reach) && reach > 0.0 ? reach : 0.0;
    const int i0 = std::max(0, column(x0 - r, pixelW, grid.xMin, grid.pixelsX) - kMarginPixels);
    const int i1 =
        std::min(grid.pixelsX - 1, column(x1 + r, pixelW, grid.xMin, grid.pixelsX) + kMarginPixels);
    const int j0 = std::max(0, column(y0 - r, pixelH, grid.yMin, grid.pixelsY) - kMarginPixels);
    const int j1 =
        std::min(grid.pixelsY - 1, column(y1 + r, pixelH, grid.yMin, grid.pixelsY) + kMarginPixels);
    if (i0 > i1 || j0 > j1)
        return;

    kept_ = grid;
    kept_.pixelsX = i1 - i0 + 1;
    kept_.pixelsY = j1 - j0 + 1;
    // The bounds are snapped to pixel edges, so the kept grid has the source grid's pitch.
    kept_.xMin = grid.xMin + i0 * pixelW;
    kept_.xMax = grid.xMin + (i1 + 1) * pixelW;
    kept_.yMin = grid.yMin + j0 * pixelH;
    kept_.yMax = grid.yMin + (j1 + 1) * pixelH;
    // Resizing reuses storage across ticks.
    depths_.resize(static_cast<std::size_t>(kept_.pixelsX) * kept_.pixelsY);
    if (!grid.depth) {
        // Not read yet: the grid is as primed, flat at the top.
        std::fill(depths_.begin(), depths_.end(), kPrimedDepth);
        kept_.depth = depths_.data();
        return;
    }
    for (int j = j0; j <= j1; ++j) {
        // Rows are stored with a stride of pixelsX. Only columns i0 to i1 of each row are copied.
        const float* row = grid.depth + static_cast<std::size_t>(j) * grid.pixelsX + i0;
        std::copy(row, row + kept_.pixelsX,
                  depths_.begin() + static_cast<std::ptrdiff_t>(j - j0) * kept_.pixelsX);
    }
    kept_.depth = depths_.data();
}

const CutterEnvelope& CutMeasure::EnvelopeOf(const C3dObject& cutter) {
    if (cutter.vertices != sourceVertices_ || cutter.triangleIndices != sourceIndices_) {
        stamp_.SetCutter(CutterEnvelope::FromSolid(cutter));
        sourceVertices_ = cutter.vertices;
        sourceIndices_ = cutter.triangleIndices;
    }
    return stamp_.Cutter();
}

void CutMeasure::After(const C3dObject& cutter, const std::vector<GLPoint>& points,
                       const std::vector<char>& wanted, std::vector<PositionCut>& cuts) {
    EnvelopeOf(cutter);
    Measure(points, wanted, cuts);
}

void CutMeasure::After(const CutterEnvelope& cutter, const std::vector<GLPoint>& points,
                       const std::vector<char>& wanted, std::vector<PositionCut>& cuts) {
    // Clearing the remembered mesh makes the next solid-based After rebuild its envelope.
    stamp_.SetCutter(cutter);
    sourceVertices_.clear();
    sourceIndices_.clear();
    Measure(points, wanted, cuts);
}

void CutMeasure::Measure(const std::vector<GLPoint>& points, const std::vector<char>& wanted,
                         std::vector<PositionCut>& cuts) {
    // Every point first gets an empty PositionCut, so points that are not measured report nothing
    // cut.
    cuts.assign(points.size(), PositionCut());
    const std::size_t n = std::min(points.size(), wanted.size());
    std::size_t first = 0;
    // For wanted flags 0,1,0,1,0: first is 1 and last is 4. Point 0 is stamped without figures,
    // points 1 to 3 are measured, and point 4 is not stamped.
    while (first < n && !wanted[first])
        ++first;
    std::size_t last = n;
    while (last > first && !wanted[last - 1])
        --last;
    if (!kept_.depth || first >= last)
        return;
    // Each point's figures count what the points before it cut.
    stamp_.Stamp(kept_, points.data(), first);
    stamp_.Stamp(kept_, points.data() + first, last - first, &effects_);
    // effects_ is indexed from first.
    for (std::size_t k = first; k < last && k - first < effects_.size(); ++k)
        cuts[k] = CutOf(effects_[k - first]);
}

PositionCut CutOf(const StampEffect& e) {
    PositionCut c;
    c.removedVolume = e.removedVolume;
    c.deepestLowering = e.deepestCut;
    // A non-finite highest surface leaves the below-any-tip default.
    if (std::isfinite(e.highestSurface))
        c.highestMaterial = e.highestSurface;
    return c;
}
