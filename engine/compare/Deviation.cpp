#include "engine/compare/Deviation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

// Pixels per side of the tiles whose height ranges let the search skip them.
constexpr int kTile = 8;
// Tiles per side of the blocks that let it skip larger areas.
constexpr int kBlock = 8;
constexpr int kBandRows = 16;
// Heights closer than this count as level: a tile or block within it is one
// rectangle, measured whole (off by no more than this).
constexpr float kLevel = 1e-6f;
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
        // Blocks of kBlock x kBlock tiles, with the range of their tiles.
        blocksX_ = (tilesX_ + kBlock - 1) / kBlock;
        blocksY_ = (tilesY_ + kBlock - 1) / kBlock;
        blocks_.assign(static_cast<std::size_t>(blocksX_) * blocksY_, Tile{HUGE_VALF, -HUGE_VALF});
        for (int tj = 0; tj < tilesY_; ++tj)
            for (int ti = 0; ti < tilesX_; ++ti) {
                const Tile& t = tiles_[static_cast<std::size_t>(tj) * tilesX_ + ti];
                Tile& b = blocks_[static_cast<std::size_t>(tj / kBlock) * blocksX_ + ti / kBlock];
                b.lo = std::min(b.lo, t.lo);
                b.hi = std::max(b.hi, t.hi);
            }
        // How many rings of blocks round each block are level at its height
        // (-1 when the block itself is not level).
        level_.assign(blocks_.size(), -1);
        for (int bj = 0; bj < blocksY_; ++bj)
            for (int bi = 0; bi < blocksX_; ++bi) {
                const Tile& b = Block(bi, bj);
                if (b.hi - b.lo > kLevel)
                    continue;
                int r = 0;
                for (bool same = true; same && r < blocksX_ + blocksY_; r += same) {
                    const int n = r + 1;
                    for (int j = bj - n; same && j <= bj + n; ++j)
                        for (int i = bi - n; same && i <= bi + n; ++i) {
                            if (i < 0 || j < 0 || i >= blocksX_ || j >= blocksY_)
                                continue;
                            const Tile& o = Block(i, j);
                            same = o.hi - b.lo <= kLevel && b.hi - o.lo <= kLevel;
                        }
                }
                level_[static_cast<std::size_t>(bj) * blocksX_ + bi] = r;
            }
    }

    const Tile& Block(int bi, int bj) const {
        return blocks_[static_cast<std::size_t>(bj) * blocksX_ + bi];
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
        // Then blocks of tiles, ring by ring: a block whose bounds are too
        // far is skipped whole, a flat one measured whole, the others tile
        // by tile.
        const int blockPixels = kTile * kBlock;
        const int pbi = pi / blockPixels, pbj = pj / blockPixels;
        const int rings = search / blockPixels + 1;
        // Level all round as far as the search goes: nothing there is
        // nearer than the level surface itself.
        const int level = level_[static_cast<std::size_t>(pbj) * blocksX_ + pbi];
        if (level >= 0) {
            const double reach = std::sqrt(best2) / (blockPixels * minStep);
            if (level >= std::min(rings, static_cast<int>(reach) + 1))
                return std::min(best2, Bound2(Block(pbi, pbj), pi, pi, pj, pj, pi, pj, z));
        }
        for (int r = 0; r <= rings; ++r) {
            // Blocks of ring r are at least (r - 1) blocks away in X or Y.
            const double ringGap = std::max(0, r - 1) * blockPixels * minStep;
            if (ringGap * ringGap >= best2)
                break;
            for (int bj = pbj - r; bj <= pbj + r; ++bj) {
                if (bj < 0 || bj >= blocksY_)
                    continue;
                const bool edgeRow = bj == pbj - r || bj == pbj + r;
                for (int bi = pbi - r; bi <= pbi + r; bi += edgeRow ? 1 : 2 * std::max(r, 1)) {
                    if (bi >= 0 && bi < blocksX_)
                        best2 = BlockDistance2(bi, bj, pi, pj, z, best2);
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

    // The least squared distance from (pi, pj, z) to anything over pixels
    // i0..i1, j0..j1 (with the walls on their upper edges) whose heights lie
    // within t.
    double Bound2(const Tile& t, int i0, int i1, int j0, int j1, int pi, int pj, double z) const {
        const double sx = f_.StepX(), sy = f_.StepY();
        const double gx = std::max({0.0, (i0 - pi) * sx - 0.5 * sx, (pi - i1) * sx - 0.5 * sx});
        const double gy = std::max({0.0, (j0 - pj) * sy - 0.5 * sy, (pj - j1) * sy - 0.5 * sy});
        const double gz = z > t.hi ? z - t.hi : z < t.lo ? t.lo - z : 0.0;
        return gx * gx + gy * gy + gz * gz;
    }

    double BlockDistance2(int bi, int bj, int pi, int pj, double z, double best2) const {
        const Tile& b = blocks_[static_cast<std::size_t>(bj) * blocksX_ + bi];
        const int ti0 = bi * kBlock, tj0 = bj * kBlock;
        const int ti1 = std::min(tilesX_, ti0 + kBlock) - 1;
        const int tj1 = std::min(tilesY_, tj0 + kBlock) - 1;
        const double bound =
            Bound2(b, ti0 * kTile, std::min(f_.pixelsX, (ti1 + 1) * kTile) - 1, tj0 * kTile,
                   std::min(f_.pixelsY, (tj1 + 1) * kTile) - 1, pi, pj, z);
        if (bound >= best2)
            return best2;
        // A flat block (walls of no height) is one rectangle.
        if (b.hi - b.lo <= kLevel)
            return bound;
        for (int tj = tj0; tj <= tj1; ++tj)
            for (int ti = ti0; ti <= ti1; ++ti)
                best2 = TileDistance2(ti, tj, pi, pj, z, best2);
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
        const double bound = Bound2(t, i0, i1, j0, j1, pi, pj, z);
        if (bound >= best2)
            return best2;
        // A flat tile (walls of no height) is one rectangle: the bound is its
        // distance.
        if (t.hi - t.lo <= kLevel)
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
    int blocksX_ = 0, blocksY_ = 0;
    std::vector<Tile> blocks_;
    std::vector<int> level_;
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
    for (int t = 1; t < n; ++t) {
        // A thread that cannot be started leaves its bands to the others.
        try {
            pool.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& t : pool)
        t.join();
}

// Connected areas of pixels beyond the tolerance (four neighbours), each
// with its worst pixel; in scan order, so the same every run.
void FindPlaces(const HeightField& stock, const std::vector<float>& dev, double tolerance,
                double pixelArea, double floorZ, std::vector<DeviationPlace>& places) {
    const GridFrame& f = stock.frame;
    const int w = f.pixelsX, h = f.pixelsY;
    const std::size_t n = dev.size();
    // Each pixel's kind (1 excess, -1 gouge, 0 as designed); a place's
    // pixels are set to 0 once taken.
    std::vector<signed char> kinds(n);
    const float tol = static_cast<float>(tolerance);
    for (std::size_t k = 0; k < n; ++k)
        kinds[k] = static_cast<signed char>((dev[k] > tol) - (dev[k] < -tol));
    struct Pixel {
        int i, j;
    };
    std::vector<Pixel> stack;
    for (int sj = 0; sj < h; ++sj)
        for (int si = 0; si < w; ++si) {
            const std::size_t start = static_cast<std::size_t>(sj) * w + si;
            const signed char kind = kinds[start];
            if (kind == 0)
                continue;
            DeviationPlace place;
            place.kind = kind < 0 ? DeviationKind::Gouge : DeviationKind::Excess;
            std::size_t worst = start;
            kinds[start] = 0;
            stack.assign(1, Pixel{si, sj});
            while (!stack.empty()) {
                const Pixel p = stack.back();
                stack.pop_back();
                const std::size_t k = static_cast<std::size_t>(p.j) * w + p.i;
                ++place.pixels;
                const double a = std::fabs(dev[k]);
                if (a > place.amount || (a == place.amount && k < worst)) {
                    place.amount = a;
                    worst = k;
                }
                auto take = [&](int i, int j) {
                    signed char& c = kinds[static_cast<std::size_t>(j) * w + i];
                    if (c == kind) {
                        c = 0;
                        stack.push_back(Pixel{i, j});
                    }
                };
                if (p.i > 0)
                    take(p.i - 1, p.j);
                if (p.i + 1 < w)
                    take(p.i + 1, p.j);
                if (p.j > 0)
                    take(p.i, p.j - 1);
                if (p.j + 1 < h)
                    take(p.i, p.j + 1);
            }
            place.area = static_cast<double>(place.pixels) * pixelArea;
            place.x = f.CentreX(static_cast<int>(worst % w));
            place.y = f.CentreY(static_cast<int>(worst / w));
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
