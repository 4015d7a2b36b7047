// The cut stock as a binary STL: a closed, manifold solid (StockMesh) whose
// top lies within a vertical tolerance of the depth grid's full-detail
// surface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/StockMesh.h"

// What was written.
struct StlFigures {
    std::uint32_t triangles = 0;
    // Corners dropped where two cut-through regions touch at one point.
    std::size_t pinchedCorners = 0;
    double volume = 0.0;
};

// Writes the stock over these heights within tolerance (0: every pixel
// corner), in the job's coordinates: 80-byte header, triangle count, 50 bytes
// per triangle. False with the reason when writing fails or the mesh is too
// large for the format.
bool WriteStockStl(std::FILE* out, const StockHeights& heights, double tolerance,
                   const std::string& header, StlFigures& figures, std::string& error);
