#include "engine/compare/DesignEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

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
    // Pixel columns and rows whose centres can lie inside; most triangles of
    // a fine mesh cover none and stop here.
    const double lo = std::min({x0, x1, x2}), hi = std::max({x0, x1, x2});
    const double bottom = std::min({y0, y1, y2}), top = std::max({y0, y1, y2});
    const int i0 = std::max(0, static_cast<int>(std::ceil((lo - f.xMin) / sx - 0.5)));
    const int i1 = std::min(f.pixelsX - 1, static_cast<int>(std::floor((hi - f.xMin) / sx - 0.5)));
    if (i0 > i1)
        return;
    const int j0 = std::max(0, static_cast<int>(std::ceil((bottom - f.yMin) / sy - 0.5)));
    const int j1 = std::min(f.pixelsY - 1, static_cast<int>(std::floor((top - f.yMin) / sy - 0.5)));
    if (j0 > j1)
        return;
    const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    // Triangles standing edge-on to the view cover no pixel centre.
    const double scale = std::max(hi - lo, top - bottom);
    if (!(std::fabs(area) > 1e-12 * scale * scale))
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
            // Exact for a level triangle: its pixels must come out level.
            const float h = static_cast<float>(z0 + b * (z1 - z0) + c * (z2 - z0));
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
    const std::size_t count = model.triangles.size();
    if (frame.Count() > 0 && frame.StepX() > 0.0 && frame.StepY() > 0.0 && count > 0) {
        // Each thread takes a share of the triangles into a grid of its own;
        // the highest of them is the envelope, whatever the share.
        const int threads = static_cast<int>(std::min<std::size_t>(
            std::max(1u, std::thread::hardware_concurrency()), 1 + count / 50000));
        std::vector<std::vector<float>> partial(static_cast<std::size_t>(threads - 1));
        auto work = [&](int k) {
            std::vector<float>& z = k == 0 ? field.z : partial[static_cast<std::size_t>(k - 1)];
            if (k > 0)
                z.assign(frame.Count(), none);
            const std::size_t first = count * k / threads, last = count * (k + 1) / threads;
            for (std::size_t n = first; n < last; ++n)
                RasteriseTriangle(model.triangles[n], frame, z);
        };
        std::vector<std::thread> pool;
        for (int k = 1; k < threads; ++k) {
            // A share whose thread cannot be started is done here.
            try {
                pool.emplace_back(work, k);
            } catch (const std::system_error&) {
                work(k);
            }
        }
        work(0);
        for (std::thread& t : pool)
            t.join();
        for (const std::vector<float>& z : partial)
            for (std::size_t n = 0; n < z.size(); ++n)
                field.z[n] = std::max(field.z[n], z[n]);
    }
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
