#include "engine/GridSize.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole pixels of size cell along a side, at least one.
int PixelsAlong(double length, double cell, double cap) {
    const double n = std::min(length / cell, cap);
    return std::max(1, static_cast<int>(n));
}

} // namespace

GridSize ChooseGridSize(double width, double height, int gridCells, std::int64_t maxPixels,
                        int maxSide) {
    GridSize size;
    const double longer = width > height ? width : height;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(longer) || gridCells <= 0)
        return size;
    // Up to kFullDetailSpan the longer side has exactly gridCells pixels (a
    // quotient that rounds above it is held to it); beyond, the pixel of a
    // kFullDetailSpan stock.
    const bool small = longer <= kFullDetailSpan;
    double cell = (small ? longer : kFullDetailSpan) / gridCells;
    const double cap = small ? static_cast<double>(gridCells) : 2147483647.0;
    const double sideLimit = maxSide > 0 ? static_cast<double>(maxSide) : 2147483647.0;
    const double pixelLimit = maxPixels > 0 ? static_cast<double>(maxPixels) : 9.0e18;
    for (int round = 0; round < 64; ++round) {
        const double px = std::min(width / cell, cap);
        const double py = std::min(height / cell, cap);
        const double over = std::max(
            {std::sqrt(std::floor(std::max(px, 1.0)) * std::floor(std::max(py, 1.0)) / pixelLimit),
             px / sideLimit, py / sideLimit});
        if (!(over > 1.0))
            break;
        // Grow by what is over, and a little more so that truncation settles.
        cell *= over * (1.0 + 1e-9 * (round + 1)) + (round > 8 ? 1e-3 * round : 0.0);
        size.enlarged = true;
    }
    size.cellSize = cell;
    size.pixelsX = PixelsAlong(width, cell, cap);
    size.pixelsY = PixelsAlong(height, cell, cap);
    return size;
}
