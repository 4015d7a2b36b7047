// The export mesher: closed and manifold on every kind of cut, the volume of
// the grid's material, within its tolerance of the full-detail surface, and
// far fewer triangles where the surface is flat or gently curved.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/StockMesh.h"

namespace {

// Height of the stock's bottom: pixels at or below it count as cut through, both here and in the
// helpers that measure material beside holes.
constexpr double kBottom = -10.0;

// A named height field; Heights stores its values row by row, at index j * pixelsX + i.
struct Field {
    std::string name;
    int pixelsX, pixelsY;
    std::function<double(int, int)> z; // height of pixel (i, j)
};

// Fills store and points h.z into it, so store must outlive the returned StockHeights and must not
// be resized while it is in use. For example, a 70 x 45 field spans X 5000..5035 and Y
// -300..-288.75.
StockHeights Heights(const Field& f, std::vector<float>& store) {
    store.resize(static_cast<size_t>(f.pixelsX) * f.pixelsY);
    for (int j = 0; j < f.pixelsY; ++j)
        for (int i = 0; i < f.pixelsX; ++i)
            store[static_cast<size_t>(j) * f.pixelsX + i] = static_cast<float>(f.z(i, j));
    StockHeights h;
    h.z = store.data();
    h.pixelsX = f.pixelsX;
    h.pixelsY = f.pixelsY;
    // Pixels 0.5 x 0.25 units, far from the origin.
    h.xMin = 5000.0;
    h.yMin = -300.0;
    h.xMax = h.xMin + 0.5 * f.pixelsX;
    h.yMax = h.yMin + 0.25 * f.pixelsY;
    h.bottom = kBottom;
    return h;
}

// Material of the grid: every pixel a column from the bottom to its height.
double GridVolume(const StockHeights& h) {
    // Area of one pixel: 0.5 x 0.25 = 0.125 for every field built by Heights.
    const double area = (h.xMax - h.xMin) / h.pixelsX * (h.yMax - h.yMin) / h.pixelsY;
    double v = 0.0;
    for (int k = 0; k < h.pixelsX * h.pixelsY; ++k)
        v += (std::max<double>(h.z[k], h.bottom) - h.bottom) * area;
    return v;
}

// Material in pixels that touch a cut-through pixel (where the walls stand).
double MaterialBesideHoles(const StockHeights& h) {
    const double area = (h.xMax - h.xMin) / h.pixelsX * (h.yMax - h.yMin) / h.pixelsY;
    double v = 0.0;
    for (int j = 0; j < h.pixelsY; ++j)
        for (int i = 0; i < h.pixelsX; ++i) {
            // The 3 x 3 block around the pixel, the pixel itself included, is clipped at the
            // grid's edges; any cut-through pixel in it makes this pixel's whole column count.
            bool near = false;
            for (int y = j - 1; y <= j + 1; ++y)
                for (int x = i - 1; x <= i + 1; ++x)
                    if (x >= 0 && y >= 0 && x < h.pixelsX && y < h.pixelsY &&
                        h.z[static_cast<size_t>(y) * h.pixelsX + x] <= h.bottom)
                        near = true;
            if (near)
                v += (std::max<double>(h.z[static_cast<size_t>(j) * h.pixelsX + i], h.bottom) -
                      h.bottom) *
                     area;
        }
    return v;
}

// The furthest, vertically, any pixel corner under a top triangle lies from it.
double Deviation(const StockMesh& m, const StockHeights& h) {
    const double dx = (h.xMax - h.xMin) / h.pixelsX, dy = (h.yMax - h.yMin) / h.pixelsY;
    double worst = 0.0;
    const auto& v = m.vertices;
    // Triangles are consecutive index triples into vertices, which holds x, y, z per vertex.
    for (size_t t = 0; t < m.triangles.size(); t += 3) {
        const double* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = &v[m.triangles[t + k] * 3ull];
        // u and w are the edges from p[0] in plan, and det is twice the signed area, positive only
        // when the triangle faces up seen from above.
        const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1];
        const double wx = p[2][0] - p[0][0], wy = p[2][1] - p[0][1];
        const double det = ux * wy - uy * wx;
        if (det <= 1e-12) // walls (edge-on) and the bottom (facing down)
            continue;
        const double x0 = std::min({p[0][0], p[1][0], p[2][0]}),
                     x1 = std::max({p[0][0], p[1][0], p[2][0]});
        const double y0 = std::min({p[0][1], p[1][1], p[2][1]}),
                     y1 = std::max({p[0][1], p[1][1], p[2][1]});
        // Walks the pixel corners inside the triangle's bounding box, starting a hundredth of a
        // pixel early so that a corner lying on the box edge is not lost to rounding.
        for (int j = static_cast<int>(std::floor((y0 - h.yMin) / dy - 0.01));
             j * dy + h.yMin <= y1 + 1e-9; ++j)
            for (int i = static_cast<int>(std::floor((x0 - h.xMin) / dx - 0.01));
                 i * dx + h.xMin <= x1 + 1e-9; ++i) {
                const double x = h.xMin + i * dx - p[0][0], y = h.yMin + j * dy - p[0][1];
                // Barycentric coordinates of the corner by Cramer's rule; the corner lies inside,
                // edges included within 1e-9, when b, c >= 0 and b + c <= 1.
                const double b = (x * wy - y * wx) / det, c = (ux * y - uy * x) / det;
                if (b < -1e-9 || c < -1e-9 || b + c > 1 + 1e-9)
                    continue;
                // The triangle's height at that corner is set against the corner height the mesher
                // derives from the grid.
                const double plane = p[0][2] + b * (p[1][2] - p[0][2]) + c * (p[2][2] - p[0][2]);
                worst = std::max(worst, std::fabs(plane - CornerHeight(h, i, j)));
            }
    }
    return worst;
}

std::vector<Field> Fields() {
    // Depth 6 - 0.008 r^2 about pixel (40, 27), never below zero: -6 at the centre and level with
    // the top from r of about 27.4 outwards.
    auto bowl = [](int i, int j) {
        const double x = i - 40.0, y = j - 27.0;
        return -std::min(8.0, std::max(0.0, 6.0 - 0.004 * (x * x + y * y) * 2));
    };
    return {
        {"uncut", 70, 45, [](int, int) { return 0.0; }},
        {"gentle bowl", 83, 57, bowl},
        {"pocket with a flat floor", 64, 64,
         [](int i, int j) { return i > 10 && i < 50 && j > 20 && j < 40 ? -3.0 : 0.0; }},
        {"slot cut through", 60, 40,
         [](int i, int j) { return j >= 18 && j <= 21 && i > 5 ? -12.0 : -0.5 * (i % 3); }},
        {"holes touching at a corner", 30, 30,
         [](int i, int j) {
             // Two 5 x 5 holes, meeting only at the pixel corner (15, 15).
             return (i >= 10 && i < 15 && j >= 10 && j < 15) ||
                            (i >= 15 && i < 20 && j >= 15 && j < 20)
                        ? kBottom
                        : 0.0;
         }},
        {"ridge down to the bottom", 40, 30,
         [](int i, int) { return -10.0 + std::abs(i - 20) * 0.5; }},
        {"rough", 37, 29,
         [](int i, int j) {
             // Pseudo-random heights 0 to -11.99 in steps of 0.01, so some pixels fall below the
             // bottom and are cut through.
             const unsigned k = static_cast<unsigned>(i * 7919 + j * 104729);
             return -static_cast<double>((k * 2654435761u) % 1200) / 100.0;
         }},
        {"one pixel", 1, 1, [](int, int) { return -4.0; }},
        {"wider than a tile", 1300, 3, [](int i, int j) { return -0.01 * ((i + j) % 40); }},
    };
}

} // namespace

TEST(StockMesh, ClosedManifoldWithTheGridsVolumeAndWithinTolerance) {
    for (const Field& f : Fields()) {
        SCOPED_TRACE(f.name);
        std::vector<float> store;
        const StockHeights h = Heights(f, store);
        const double grid = GridVolume(h);
        const double area = (h.xMax - h.xMin) * (h.yMax - h.yMin);
        // Tolerance 0 asks for the exact surface; the coarser ones allow merging.
        for (double tolerance : {0.0, 0.125, 1.0}) {
            SCOPED_TRACE(tolerance);
            const StockMesh m = MeshStock(h, tolerance);
            ASSERT_GT(m.TriangleCount(), 0u);
            EXPECT_EQ(BadEdges(m), 0u);
            EXPECT_LE(Deviation(m, h), tolerance + 1e-6);
            // The simplified surface is within the tolerance everywhere; the
            // walls stand where a corner still holds material, so the
            // pixels beside a hole give up some of theirs.
            const double volume = MeshVolume(m);
            // The allowed gap is the tolerance times the footprint, plus the material beside
            // holes, plus a relative 1e-6 for rounding.
            EXPECT_NEAR(volume, grid, tolerance * area + MaterialBesideHoles(h) + 1e-6 * grid);
            EXPECT_GT(volume, 0.0);
        }
    }
}

TEST(StockMesh, MergesFlatAndGentleRegions) {
    for (const Field& f : Fields()) {
        if (f.name != "uncut" && f.name != "gentle bowl" && f.name != "pocket with a flat floor")
            continue;
        SCOPED_TRACE(f.name);
        std::vector<float> store;
        const StockHeights h = Heights(f, store);
        const size_t full = MeshStock(h, 0.0).TriangleCount();
        const size_t merged = MeshStock(h, 0.125).TriangleCount();
        // Merging must cut the triangle count by more than four times on these smooth fields.
        EXPECT_LT(merged * 4, full) << merged << " of " << full;
    }
}

TEST(StockMesh, UncutStockIsItsBox) {
    std::vector<float> store;
    const StockHeights h = Heights({"uncut", 64, 32, [](int, int) { return 0.0; }}, store);
    const StockMesh m = MeshStock(h, 0.0625);
    // 64 x 32 pixels of 0.5 x 0.25 give a 32 x 8 footprint, 10 deep: 2560.
    EXPECT_NEAR(MeshVolume(m), 32.0 * 8.0 * 10.0, 1e-6);
    EXPECT_EQ(BadEdges(m), 0u);
}

TEST(StockMesh, TwoHolesTouchingAtACornerStayManifold) {
    std::vector<float> store;
    // Index 4 relies on the order in Fields: it is "holes touching at a corner".
    const StockHeights h = Heights(Fields()[4], store);
    size_t pinched = 0;
    // The third argument receives a count from the mesher; at least one is expected where the
    // holes meet.
    const StockMesh m = MeshStock(h, 0.0, &pinched);
    EXPECT_EQ(BadEdges(m), 0u);
    EXPECT_GE(pinched, 1u);
}

TEST(StockMesh, NothingToMesh) {
    // A default StockHeights, with no pixels, must give an empty mesh.
    StockHeights h;
    EXPECT_EQ(MeshStock(h, 0.1).TriangleCount(), 0u);
    // All four heights lie on the bottom.
    std::vector<float> z(4, kBottom);
    h.z = z.data();
    h.pixelsX = h.pixelsY = 2;
    h.xMax = h.yMax = 1.0;
    h.bottom = kBottom;
    // Cut through everywhere: no material, no triangles.
    EXPECT_EQ(MeshStock(h, 0.1).TriangleCount(), 0u);
}
