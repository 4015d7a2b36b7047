#include "engine/compare/Deviation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Pixels per side of the tiles whose height ranges let the search skip them.
constexpr int kTile = 8;
constexpr int kBandRows = 16;
// Rings of single pixels looked at before whole tiles.
constexpr int kNearRings = 1;

struct Tile {
    float lo; // lowest point of the tile's squares and walls
    float hi; // highest
};

// The design's surface as the search sees it: heights, and per tile the range
// of heights its squares and walls span.
class DesignSurface {
public:
    DesignSurface(const HeightField& design, double floorZ) : f_(design.frame) {
        z_.resize(design.z.size());
        const float floor = static_cast<float>(floorZ);
        for (std::size_t k = 0; k < z_.size(); ++k)
            z_[k] = std::max(design.z[k], floor);
        tilesX_ = (f_.pixelsX + kTile - 1) / kTile;
        tilesY_ = (f_.pixelsY + kTile - 1) / kTile;
        tiles_.resize(static_cast<std::size_t>(tilesX_) * tilesY_);
        for (int tj = 0; tj < tilesY_; ++tj)
            for (int ti = 0; ti < tilesX_; ++ti) {
                Tile t{HUGE_VALF, -HUGE_VALF};
                // The walls on a tile's right and top edges reach the next
                // pixel's height: one more column and row.
                const int i1 = std::min(f_.pixelsX - 1, (ti + 1) * kTile);
                const int j1 = std::min(f_.pixelsY - 1, (tj + 1) * kTile);
                for (int j = tj * kTile; j <= j1; ++j)
                    for (int i = ti * kTile; i <= i1; ++i) {
                        t.lo = std::min(t.lo, At(i, j));
                        t.hi = std::max(t.hi, At(i, j));
                    }
                tiles_[static_cast<std::size_t>(tj) * tilesX_ + ti] = t;
            }
    }

    float At(int i, int j) const { return z_[static_cast<std::size_t>(j) * f_.pixelsX + i]; }

    // Squared distance from the stock's point over pixel (pi, pj) at height z
    // to the design's surface, looking no farther than search pixels away and
    // never beyond best2. The pixels nearby come first, ring by ring (most
    // points lie close to the design); farther out whole tiles are looked
    // at, skipped when their bounds are too far.
    double Distance2(int pi, int pj, double z, int search, double best2) const {
        const double minStep = std::min(f_.StepX(), f_.StepY());
        const int nearRings = std::min(search, kNearRings);
        for (int r = 0; r <= nearRings; ++r) {
            // Ring r's squares and walls are at least r - 1/2 pixels away.
            const double gap = (r - 0.5) * minStep;
            if (r > 0 && gap * gap >= best2)
                return best2;
            for (int j = pj - r; j <= pj + r; ++j) {
                if (j < 0 || j >= f_.pixelsY)
                    continue;
                const bool edgeRow = j == pj - r || j == pj + r;
                for (int i = pi - r; i <= pi + r; i += edgeRow ? 1 : 2 * std::max(r, 1)) {
                    if (i >= 0 && i < f_.pixelsX)
                        best2 = PixelDistance2(i, j, pi, pj, z, best2);
                    if (r == 0)
                        break;
                }
            }
        }
        // Everything nearer than the next ring has been seen.
        const double seen = (nearRings + 0.5) * minStep;
        if (seen * seen >= best2 || nearRings >= search)
            return best2;
        const int pti = pi / kTile, ptj = pj / kTile;
        const int rings = search / kTile + 1;
        for (int r = 0; r <= rings; ++r) {
            // Tiles of ring r are at least (r - 1) tiles away in X or Y.
            const double ringGap = std::max(0, r - 1) * kTile * minStep;
            if (ringGap * ringGap >= best2)
                break;
            for (int tj = ptj - r; tj <= ptj + r; ++tj) {
                if (tj < 0 || tj >= tilesY_)
                    continue;
                const bool edgeRow = tj == ptj - r || tj == ptj + r;
                for (int ti = pti - r; ti <= pti + r; ti += edgeRow ? 1 : 2 * std::max(r, 1)) {
                    if (ti >= 0 && ti < tilesX_)
                        best2 = TileDistance2(ti, tj, pi, pj, z, best2);
                    if (r == 0)
                        break;
                }
            }
        }
        return best2;
    }

private:
    // Pixel (i, j)'s square and the walls on its right and upper edges.
    double PixelDistance2(int i, int j, int pi, int pj, double z, double best2) const {
        const double sx = f_.StepX(), sy = f_.StepY();
        const double dx = (i - pi) * sx;
        const double dy = (j - pj) * sy;
        const double h = At(i, j);
        const double ex = std::max(0.0, std::fabs(dx) - 0.5 * sx);
        const double ey = std::max(0.0, std::fabs(dy) - 0.5 * sy);
        const double ez = z - h;
        best2 = std::min(best2, ex * ex + ey * ey + ez * ez);
        if (i + 1 < f_.pixelsX) {
            const double wx = dx + 0.5 * sx;
            const double wz = VerticalGap(z, h, At(i + 1, j));
            best2 = std::min(best2, wx * wx + ey * ey + wz * wz);
        }
        if (j + 1 < f_.pixelsY) {
            const double wy = dy + 0.5 * sy;
            const double wz = VerticalGap(z, h, At(i, j + 1));
            best2 = std::min(best2, ex * ex + wy * wy + wz * wz);
        }
        return best2;
    }

    double TileDistance2(int ti, int tj, int pi, int pj, double z, double best2) const {
        const Tile& t = tiles_[static_cast<std::size_t>(tj) * tilesX_ + ti];
        const double sx = f_.StepX(), sy = f_.StepY();
        const int i0 = ti * kTile, j0 = tj * kTile;
        const int i1 = std::min(f_.pixelsX, i0 + kTile) - 1;
        const int j1 = std::min(f_.pixelsY, j0 + kTile) - 1;
        // A lower bound first: the tile's extent (with the walls on its
        // upper edges) and its range of heights.
        const double gx = std::max({0.0, (i0 - pi) * sx - 0.5 * sx, (pi - i1) * sx - 0.5 * sx});
        const double gy = std::max({0.0, (j0 - pj) * sy - 0.5 * sy, (pj - j1) * sy - 0.5 * sy});
        const double gz = z > t.hi ? z - t.hi : z < t.lo ? t.lo - z : 0.0;
        const double bound = gx * gx + gy * gy + gz * gz;
        if (bound >= best2)
            return best2;
        // A flat tile (walls of no height) is one rectangle: the bound is its
        // distance.
        if (t.lo == t.hi)
            return bound;
        // Only the pixels whose square or walls can be nearer than best2.
        const double reach = std::sqrt(best2);
        const int wx = static_cast<int>(reach / sx + 1.5), wy = static_cast<int>(reach / sy + 1.5);
        const int ja = std::max(j0, pj - wy), jb = std::min(j1, pj + wy);
        const int ia = std::max(i0, pi - wx), ib = std::min(i1, pi + wx);
        for (int j = ja; j <= jb; ++j)
            for (int i = ia; i <= ib; ++i)
                best2 = PixelDistance2(i, j, pi, pj, z, best2);
        return best2;
    }

    // Distance in Z from z to a wall spanning heights a..b.
    static double VerticalGap(double z, double a, double b) {
        const double lo = std::min(a, b), hi = std::max(a, b);
        return z > hi ? z - hi : z < lo ? lo - z : 0.0;
    }

    GridFrame f_;
    std::vector<float> z_;
    int tilesX_ = 0, tilesY_ = 0;
    std::vector<Tile> tiles_;
};

// Runs rows(band) for every band of kBandRows rows on the given threads.
template <typename Work> void ForEachBand(int rows, int threads, const Work& work) {
    const int bands = (rows + kBandRows - 1) / kBandRows;
    std::atomic<int> next{0};
    auto run = [&] {
        for (int b = next++; b < bands; b = next++)
            work(b * kBandRows, std::min(rows, (b + 1) * kBandRows));
    };
    const int n = std::max(1, std::min(threads, bands));
    std::vector<std::thread> pool;
    for (int t = 1; t < n; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& t : pool)
        t.join();
}

// Connected areas of pixels beyond the tolerance (four neighbours), each
// with its worst pixel; in scan order, so the same every run.
void FindPlaces(const HeightField& stock, const std::vector<float>& dev, double tolerance,
                double pixelArea, double floorZ, std::vector<DeviationPlace>& places) {
    const GridFrame& f = stock.frame;
    const std::size_t n = dev.size();
    std::vector<char> seen(n, 0);
    std::vector<std::size_t> stack;
    auto kindOf = [&](std::size_t k) {
        return dev[k] > tolerance ? 1 : dev[k] < -tolerance ? -1 : 0;
    };
    for (std::size_t start = 0; start < n; ++start) {
        const int kind = kindOf(start);
        if (kind == 0 || seen[start])
            continue;
        DeviationPlace place;
        place.kind = kind < 0 ? DeviationKind::Gouge : DeviationKind::Excess;
        std::size_t worst = start;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const std::size_t k = stack.back();
            stack.pop_back();
            ++place.pixels;
            const double a = std::fabs(dev[k]);
            if (a > place.amount || (a == place.amount && k < worst)) {
                place.amount = a;
                worst = k;
            }
            const int i = static_cast<int>(k % f.pixelsX), j = static_cast<int>(k / f.pixelsX);
            const std::size_t next[4] = {i > 0 ? k - 1 : n, i + 1 < f.pixelsX ? k + 1 : n,
                                         j > 0 ? k - f.pixelsX : n,
                                         j + 1 < f.pixelsY ? k + f.pixelsX : n};
            for (std::size_t m : next)
                if (m < n && !seen[m] && kindOf(m) == kind) {
                    seen[m] = 1;
                    stack.push_back(m);
                }
        }
        place.area = static_cast<double>(place.pixels) * pixelArea;
        const int wi = static_cast<int>(worst % f.pixelsX),
                  wj = static_cast<int>(worst / f.pixelsX);
        place.x = f.CentreX(wi);
        place.y = f.CentreY(wj);
        place.z = std::max(static_cast<double>(stock.z[worst]), floorZ);
        places.push_back(place);
    }
    std::stable_sort(
        places.begin(), places.end(),
        [](const DeviationPlace& a, const DeviationPlace& b) { return a.amount > b.amount; });
}

bool SameFrame(const GridFrame& a, const GridFrame& b) {
    return a.pixelsX == b.pixelsX && a.pixelsY == b.pixelsY && a.xMin == b.xMin &&
           a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

} // namespace

bool CompareSurfaces(const HeightField& stock, const HeightField& design,
                     const DeviationSettings& settings, DeviationResult& result,
                     std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    result = DeviationResult();
    const GridFrame& f = stock.frame;
    if (f.Count() == 0 || stock.z.size() != f.Count() || !(f.StepX() > 0.0) || !(f.StepY() > 0.0)) {
        error = "the depth grid is empty";
        return false;
    }
    if (!SameFrame(f, design.frame) || design.z.size() != f.Count()) {
        error = "the design's envelope does not lie on the depth grid's pixels";
        return false;
    }
    result.frame = f;
    result.tolerance = settings.tolerance;
    const DesignSurface surface(design, settings.floorZ);
    result.deviation.assign(f.Count(), 0.0f);
    const int search = std::max(1, settings.searchPixels);
    const float floor = static_cast<float>(settings.floorZ);
    int threads = settings.threads;
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    ForEachBand(f.pixelsY, threads, [&](int row0, int row1) {
        for (int j = row0; j < row1; ++j)
            for (int i = 0; i < f.pixelsX; ++i) {
                const std::size_t k = static_cast<std::size_t>(j) * f.pixelsX + i;
                const double s = std::max(stock.z[k], floor);
                const double d = surface.At(i, j);
                const double vertical = std::fabs(s - d);
                if (vertical == 0.0 || !std::isfinite(vertical))
                    continue;
                // Nothing farther than the vertical distance can be nearer;
                // the search stops at its reach.
                double best2 = vertical * vertical;
                best2 = surface.Distance2(i, j, s, search, best2);
                const double distance = std::sqrt(best2);
                result.deviation[k] = static_cast<float>(s > d ? distance : -distance);
            }
    });

    const double pixelArea = f.StepX() * f.StepY();
    // Scan order decides ties, so the maxima's positions are the same every run.
    for (std::size_t k = 0; k < result.deviation.size(); ++k) {
        const double v = result.deviation[k];
        DeviationSide& side = v < 0.0 ? result.gouge : result.excess;
        const double a = std::fabs(v);
        if (v == 0.0)
            continue;
        if (a > settings.tolerance)
            side.areaBeyond += pixelArea;
        if (!side.found || a > side.max) {
            side.found = true;
            side.max = a;
            const int i = static_cast<int>(k % f.pixelsX), j = static_cast<int>(k / f.pixelsX);
            side.x = f.CentreX(i);
            side.y = f.CentreY(j);
            side.z = std::max(static_cast<double>(stock.z[k]), settings.floorZ);
        }
    }
    FindPlaces(stock, result.deviation, settings.tolerance, pixelArea, settings.floorZ,
               result.places);
    if (result.places.size() > settings.places)
        result.places.resize(settings.places);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}
