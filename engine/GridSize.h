// How many depth-grid pixels a stock gets, and how large they are.
//
// The pixel is square. A stock whose longer side is at most kFullDetailSpan
// units gets gridCells pixels along that side (the shorter side as many whole
// pixels of the same size as fit); a larger stock keeps the pixel of a
// kFullDetailSpan stock, so a sheet is cut as finely as a small part. The
// grid is held to a number of pixels (its CPU copy takes four bytes each)
// and, on the OpenGL grid, to the largest framebuffer side: beyond that the
// pixel grows and the grid says so.
#pragma once

#include <cstdint>

// Sides up to this many units keep gridCells pixels along the longer side.
inline constexpr double kFullDetailSpan = 1000.0;
// Most pixels of a depth grid: 64 M pixels, 256 MB of depths.
inline constexpr std::int64_t kGridPixelBound = std::int64_t{64} << 20;

struct GridSize {
    int pixelsX = 0;
    int pixelsY = 0;
    // The nominal pixel size: the playback's step.
    double cellSize = 0.0;
    // True when the bounds made the pixel larger than the resolution asks.
    bool enlarged = false;
};

// The grid over a width x height stock at gridCells pixels per
// kFullDetailSpan; no more than maxPixels pixels in all and maxSide along
// either side (0: no side limit). Zero pixels for a stock with no extent in X or Y.
GridSize ChooseGridSize(double width, double height, int gridCells,
                        std::int64_t maxPixels = kGridPixelBound, int maxSide = 0);
