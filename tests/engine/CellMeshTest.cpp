// The cell mesher without OpenGL: the level a view asks for, the error bound
// of a coarse mesh, thin cuts and walls kept, flat cells as two triangles, an
// outline without T-junctions, and level 0 as the full-detail cell.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "engine/CellMesher.h"

namespace {

struct Cell {
    BlockCell templ;
    BlockCell cell;
    int n;
    explicit Cell(int n_, double step = 1.0) : n(n_) {
        BuildTemplateCell(templ, n, step, step);
        InitCell(cell, templ, 3, 4, (n - 1) * step, (n - 1) * step);
    }
    double& z(int i, int j) { return cell.points[static_cast<size_t>(i * n + j)].z(); }
};

// Height of the mesh's top surface over (x, y): the top triangle that holds
// the point, interpolated; NaN where no top triangle does.
double surfaceAt(const CellMesh& m, double x, double y) {
    for (int t = 0; t < m.topTriangles; ++t) {
        const float* p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = &m.xyz[3 * static_cast<size_t>(m.indices[3 * static_cast<size_t>(t) + c])];
        const double d =
            (p[1][1] - p[2][1]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][1] - p[2][1]);
        if (std::fabs(d) < 1e-12)
            continue;
        const double a =
            ((p[1][1] - p[2][1]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (y - p[2][1])) / d;
        const double b =
            ((p[2][1] - p[0][1]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (y - p[2][1])) / d;
        const double c = 1 - a - b;
        const double eps = -1e-4; // the mesh keeps floats
        if (a >= eps && b >= eps && c >= eps)
            return a * p[0][2] + b * p[1][2] + c * p[2][2];
    }
    return std::nan("");
}

// A ball-nose pocket's scallops, a deep slot and a tall rib: some of the cell
// is flat, some curved, some steep.
void Scallops(Cell& c) {
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j) {
            double z = j < c.n / 3 ? 0.0 : -2.0 - 0.15 * std::cos(j * 1.3) * std::sin(i * 0.4);
            if (j == c.n / 2)
                z = -6.0; // slot
            if (i == c.n - 4)
                z = 0.0; // rib
            c.z(i, j) = z;
        }
}

TEST(CellLevel, ChosenFromTheSampleSizeOnScreen) {
    const struct {
        double px;
        int level;
    } cases[] = {{16.5, -4}, {4.0, -2}, {1.99, 0}, {1.0, 0},  {0.99, 1},
                 {0.5, 1},   {0.3, 2},  {0.2, 3},  {0.05, 5}, {0.0, 30}};
    EXPECT_EQ(LevelMinSquare(0), 1);
    EXPECT_EQ(LevelMinSquare(1), 1);
    EXPECT_EQ(LevelMinSquare(2), 2);
    EXPECT_EQ(LevelMinSquare(4), 8);
    for (const auto& c : cases) {
        const int level = LevelForSamplePixels(c.px);
        EXPECT_EQ(level, c.level) << c.px;
        if (c.px > 0) {
            // A coarse square spans one to two pixels, its error half that.
            EXPECT_GE(std::ldexp(c.px, level), 1.0);
            EXPECT_LT(std::ldexp(c.px, level), 2.0);
            EXPECT_NEAR(LevelMaxError(level, 1.0) * c.px, std::ldexp(c.px, level) / 2, 1e-12);
        }
    }
    EXPECT_EQ(LevelMaxError(0, 0.1), 0.05);
}

TEST(CellLevel, ProjectedSizeAndVisibility) {
    // An orthographic view of x, y in [0, 100] on a 200 x 200 viewport,
    // turned 90 degrees about z: 2 pixels per unit in every direction.
    const double projection[16] = {0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -0.01, 0, -1, -1, 0, 1};
    const double modelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    const int viewport[4] = {0, 0, 200, 200};
    const double lo[3] = {10, 10, -5}, hi[3] = {20, 20, 0};
    CellOnScreen s = ProjectCell(modelview, projection, viewport, lo, hi, 0.25);
    EXPECT_TRUE(s.visible);
    EXPECT_NEAR(s.samplePixels, 0.5, 1e-9);
    EXPECT_EQ(LevelForSamplePixels(s.samplePixels), 1);
    const double farLo[3] = {150, 10, -5}, farHi[3] = {160, 20, 0};
    EXPECT_FALSE(ProjectCell(modelview, projection, viewport, farLo, farHi, 0.25).visible);
    // Tilted 60 degrees about x: the same size, the same level.
    const double cosine = 0.5, sine = std::sqrt(0.75);
    const double tilted[16] = {0, cosine, sine, 0, -1, 0, 0, 0, 0, -sine, cosine, 0, 100, 0, 0, 1};
    EXPECT_NEAR(ProjectCell(tilted, projection, viewport, lo, hi, 0.25).samplePixels, 0.5, 1e-9);
    const double edgeLo[3] = {95, 95, -5}, edgeHi[3] = {105, 105, 0};
    EXPECT_TRUE(ProjectCell(modelview, projection, viewport, edgeLo, edgeHi, 0.25).visible);
}

TEST(CellMesh, FlatCellIsTwoTrianglesWithWallsAndOneBottom) {
    Cell c(64);
    for (auto& p : c.cell.points)
        p.z() = -1.0;
    CellMesh m;
    MeshCell(c.cell, c.n, 0.0, -10.0, m);
    EXPECT_EQ(m.topTriangles, 2);
    EXPECT_EQ(m.wallTriangles, 8);
    EXPECT_EQ(m.bottomTriangles, 2);
    EXPECT_EQ(m.xyz.size(), 8u * 3);
    // The full-detail cell had 2 * 63 * 63 top and as many bottom triangles.
}

TEST(CellMesh, CoarseLevelStaysWithinItsErrorBound) {
    for (int n : {16, 64}) {
        Cell c(n, 0.1);
        Scallops(c);
        int previous = 0, full = 0;
        for (int level : {-3, 0, 1, 3, 5}) {
            const double error = LevelMaxError(level, 0.1);
            CellMesh m;
            MeshCell(c.cell, n, error, -10.0, m);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const GLPoint& p = c.cell.points[static_cast<size_t>(i * n + j)];
                    const double s = surfaceAt(m, p.x(), p.y());
                    ASSERT_FALSE(std::isnan(s)) << "no surface over " << i << "," << j;
                    EXPECT_LE(std::fabs(s - p.z()), 2 * error + 1e-3)
                        << "n " << n << " level " << level << " at " << i << "," << j;
                }
            // Coarser levels keep fewer triangles.
            EXPECT_LE(m.topTriangles, level == -3 ? 2 * (n - 1) * (n - 1) : previous)
                << n << " " << level;
            if (level == -3)
                full = m.topTriangles;
            previous = m.topTriangles;
        }
        EXPECT_LT(previous, full) << n;
    }
}

// At level 4 a pixel spans 8 to 16 samples: a cut or a wall one pixel (8
// samples) wide, anywhere, keeps its depth or height in the mesh; one sample
// of it is enough at levels 0 and 1.
TEST(CellMesh, OnePixelCutAndWallSurviveACoarseLevel) {
    const struct {
        int level;
        double ground, spike;
        int i, j, width;
    } cases[] = {{4, 0.0, -3.0, 37, 21, 8}, {4, -3.0, 0.0, 37, 21, 8}, {4, 0.0, -0.5, 1, 55, 8},
                 {4, -2.0, 0.0, 55, 0, 8},  {3, 0.0, -3.0, 13, 29, 4}, {1, 0.0, -3.0, 13, 29, 1},
                 {1, -2.0, 0.0, 62, 62, 1}, {0, 0.0, -1.0, 30, 31, 1}};
    for (const auto& k : cases) {
        Cell c(64, 0.05);
        for (auto& p : c.cell.points)
            p.z() = k.ground;
        for (int i = k.i; i < k.i + k.width; ++i)
            for (int j = k.j; j < k.j + k.width; ++j)
                c.z(i, j) = k.spike;
        CellMesh m;
        MeshCell(c.cell, c.n, LevelMaxError(k.level, 0.05), -10.0, m, LevelMinSquare(k.level));
        // Some sample of the square lies on the mesh at its depth or height.
        bool shown = false;
        for (int i = k.i; i < k.i + k.width; ++i)
            for (int j = k.j; j < k.j + k.width; ++j) {
                const GLPoint& p = c.cell.points[static_cast<size_t>(i * c.n + j)];
                shown = shown || std::fabs(surfaceAt(m, p.x(), p.y()) - k.spike) < 1e-3;
            }
        EXPECT_TRUE(shown) << "level " << k.level << " at " << k.i << "," << k.j;
        EXPECT_LT(m.topTriangles, 200);
    }
    // A slot one pixel wide across the cell at level 3 (4 samples).
    Cell c(64, 0.1);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            c.z(i, j) = j >= 13 && j < 17 ? -4.0 : 0.0;
    CellMesh m;
    MeshCell(c.cell, 64, LevelMaxError(3, 0.1), -10.0, m, LevelMinSquare(3));
    for (int i = 0; i < 64; ++i) {
        double deepest = 0;
        for (int j = 13; j < 17; ++j) {
            const GLPoint& p = c.cell.points[static_cast<size_t>(i * 64 + j)];
            deepest = std::min(deepest, surfaceAt(m, p.x(), p.y()));
        }
        EXPECT_NEAR(deepest, -4.0, 1e-3) << i;
    }
}

// Every edge of the top surface inside the cell is shared by two triangles in
// opposite directions (no T-junction, no crack); an edge on the cell's
// outline is met by a wall.
TEST(CellMesh, TopSurfaceHasNoTJunctions) {
    for (int level : {1, 3, 6}) {
        Cell c(64, 0.1);
        Scallops(c);
        CellMesh m;
        MeshCell(c.cell, c.n, LevelMaxError(level, 0.1), -10.0, m);
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        for (int t = 0; t < m.TriangleCount(); ++t)
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t a = m.indices[3 * static_cast<size_t>(t) + e];
                const std::uint32_t b = m.indices[3 * static_cast<size_t>(t) + (e + 1) % 3];
                ++edges[{a, b}];
            }
        for (int t = 0; t < m.topTriangles; ++t)
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t a = m.indices[3 * static_cast<size_t>(t) + e];
                const std::uint32_t b = m.indices[3 * static_cast<size_t>(t) + (e + 1) % 3];
                EXPECT_EQ(edges[std::make_pair(a, b)], 1);
                EXPECT_EQ(edges[std::make_pair(b, a)], 1)
                    << "open edge " << a << "-" << b << " level " << level;
            }
    }
}

// Level 0 of a surface with no three neighbouring samples on a plane is the
// full-detail cell: the same top triangles, corner for corner.
TEST(CellMesh, LevelZeroIsTheFullDetailCell) {
    Cell c(16);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            c.z(i, j) = -1.0 - 0.002 * (i * i + 3 * j * j + i * j) - ((i + j) % 3 == 0 ? 0.3 : 0);
    c.z(5, 5) = -20.0; // through the bottom
    CellMesh m;
    MeshCell(c.cell, 16, 0.0, -10.0, m);
    std::vector<CellTriangle> solid;
    BuildCellSolid(c.cell, c.templ, 16, -10.0, solid);
    using Tri = std::tuple<float, float, float, float, float, float, float, float, float>;
    std::multiset<Tri> want, got;
    // The solid's top triangles are the ones facing up.
    for (const CellTriangle& t : solid) {
        if (t.normal.z() <= 0)
            continue;
        const auto f = [](double v) { return static_cast<float>(v); };
        want.insert({f(t.corner[0].x()), f(t.corner[0].y()), f(t.corner[0].z()), f(t.corner[1].x()),
                     f(t.corner[1].y()), f(t.corner[1].z()), f(t.corner[2].x()), f(t.corner[2].y()),
                     f(t.corner[2].z())});
    }
    for (int t = 0; t < m.topTriangles; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = &m.xyz[3 * static_cast<size_t>(m.indices[3 * static_cast<size_t>(t) + k])];
        got.insert(
            {p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2]});
    }
    EXPECT_EQ(got.size(), 2u * 15 * 15);
    EXPECT_TRUE(got == want);
}

TEST(CellMesh, FlatShadedArrayCarriesFaceNormals) {
    Cell c(8);
    for (auto& p : c.cell.points)
        p.z() = -1.0;
    CellMesh m;
    MeshCell(c.cell, 8, 0.0, -10.0, m);
    std::vector<float> v;
    FlatShadedArray(m, v);
    ASSERT_EQ(v.size(), static_cast<size_t>(m.TriangleCount()) * 18);
    // First top triangle faces up, the last bottom one down.
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[v.size() - 4], -1.0f);

    // By index: the same corners, the last one of each triangle carrying the
    // triangle's normal.
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    FlatShadedIndexed(m, vertices, indices);
    ASSERT_EQ(indices.size(), m.indices.size());
    EXPECT_EQ(vertices.size(), (m.xyz.size() / 3 + m.indices.size() / 3) * 6);
    for (size_t k = 0; k < indices.size(); ++k) {
        const float* got = &vertices[6 * static_cast<size_t>(indices[k])];
        const float* want = &v[6 * k];
        for (int c = 3; c < 6; ++c)
            EXPECT_FLOAT_EQ(got[c], want[c]) << k;
        if (k % 3 == 2) {
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(got[c], want[c]) << k;
        }
    }
}

} // namespace
