// Figures that the engine and the display must agree on, named once.
#pragma once

#include "geometry/3dmath.h" // geomPi

// Cells along each side of the stock block (32 x 32 cells in all).
inline constexpr int kCellsPerSide = 32;
inline constexpr int kCellCount = kCellsPerSide * kCellsPerSide;

// The share of the stock's cells built from which the stock counts as built:
// the display stops its opening turn and draws the cells opaque.
inline constexpr double kStockBuiltProgress = 0.98;
