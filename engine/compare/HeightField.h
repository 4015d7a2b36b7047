// Heights over the depth grid's pixels: the cut stock's surface or the
// design's upper envelope, seen from above as the grid sees them.
#pragma once

#include <cstddef>
#include <vector>

// The pixels of the depth grid: pixelsX * pixelsY, row by row from the row at
// yMin, each row from xMin; pixel (i, j) has its centre at
// (xMin + (i + 0.5) StepX(), yMin + (j + 0.5) StepY()).
struct GridFrame {
    int pixelsX = 0;
    int pixelsY = 0;
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;

    double StepX() const { return pixelsX > 0 ? (xMax - xMin) / pixelsX : 0.0; }
    double StepY() const { return pixelsY > 0 ? (yMax - yMin) / pixelsY : 0.0; }
    double CentreX(int i) const { return xMin + (i + 0.5) * StepX(); }
    double CentreY(int j) const { return yMin + (j + 0.5) * StepY(); }
    std::size_t Count() const {
        return pixelsX > 0 && pixelsY > 0 ? static_cast<std::size_t>(pixelsX) * pixelsY : 0;
    }
};

struct HeightField {
    GridFrame frame;
    std::vector<float> z; // frame.Count() heights

    float At(int i, int j) const { return z[static_cast<std::size_t>(j) * frame.pixelsX + i]; }
};
