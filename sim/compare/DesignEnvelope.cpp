#include "sim/compare/DesignEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Keeps in each pixel whose centre the triangle covers (seen from above) the
// higher of its height and the triangle's there. Edges count as inside on
// both sides, so that a pixel centre on an edge shared by two triangles is
// never left out.
void RasteriseTriangle(const DesignTriangle& t, const GridFrame& f, std::vector<float>& z) {
    const double sx = f.StepX(), sy = f.StepY();
    const double x0 = t.v[0][0], y0 = t.v[0][1], z0 = t.v[0][2];
    const double x1 = t.v[1][0], y1 = t.v[1][1], z1 = t.v[1][2];
    const double x2 = t.v[2][0], y2 = t.v[2][1], z2 = t.v[2][2];
    const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    // Triangles standing edge-on to the view cover no pixel centre.
    const double scale =
        std::max({std::fabs(x1 - x0), std::fabs(x2 - x0), std::fabs(y1 - y0), std::fabs(y2 - y0)});
    if (!(std::fabs(area) > 1e-12 * scale * scale))
        return;
    const double lo = std::min({x0, x1, x2}), hi = std::max({x0, x1, x2});
    const double bottom = std::min({y0, y1, y2}), top = std::max({y0, y1, y2});
    // Pixel columns and rows whose centres can lie inside.
    const int i0 = std::max(0, static_cast<int>(std::ceil((lo - f.xMin) / sx - 0.5)));
    const int i1 = std::min(f.pixelsX - 1, static_cast<int>(std::floor((hi - f.xMin) / sx - 0.5)));
    const int j0 = std::max(0, static_cast<int>(std::ceil((bottom - f.yMin) / sy - 0.5)));
    const int j1 = std::min(f.pixelsY - 1, static_cast<int>(std::floor((top - f.yMin) / sy - 0.5)));
    if (i0 > i1 || j0 > j1)
        return;
    const double inv = 1.0 / area;
    // A small allowance for rounding, relative to the triangle's size.
    const double eps = -1e-9;
    for (int j = j0; j <= j1; ++j) {
        const double y = f.CentreY(j);
        float* row = z.data() + static_cast<std::size_t>(j) * f.pixelsX;
        for (int i = i0; i <= i1; ++i) {
            const double x = f.CentreX(i);
            const double a = ((x1 - x) * (y2 - y) - (x2 - x) * (y1 - y)) * inv;
            const double b = ((x2 - x) * (y0 - y) - (x0 - x) * (y2 - y)) * inv;
            const double c = 1.0 - a - b;
            if (a < eps || b < eps || c < eps)
                continue;
            const float h = static_cast<float>(a * z0 + b * z1 + c * z2);
            row[i] = std::max(row[i], h);
        }
    }
}

} // namespace

HeightField RasteriseDesignEnvelope(const DesignModel& model, const GridFrame& frame, double floorZ,
                                    std::size_t* coveredPixels) {
    HeightField field;
    field.frame = frame;
    const float none = -std::numeric_limits<float>::infinity();
    field.z.assign(frame.Count(), none);
    if (frame.Count() > 0 && frame.StepX() > 0.0 && frame.StepY() > 0.0)
        for (const DesignTriangle& t : model.triangles)
            RasteriseTriangle(t, frame, field.z);
    std::size_t covered = 0;
    const float floor = static_cast<float>(floorZ);
    for (float& h : field.z) {
        covered += h != none;
        h = std::max(h, floor);
    }
    if (coveredPixels)
        *coveredPixels = covered;
    return field;
}
