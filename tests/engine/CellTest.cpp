// The cells without OpenGL: template, sampling of the depth copy, the cell
// solid and the cells around a cut.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/BlockCell.h"
#include "tools/ToolClass.h"

namespace {

// Sets up one cell of a unit-spaced grid at the given column and row, with n points per side
// spanning n - 1 units. A non-negative edges value replaces the edge flags InitCell worked out, so
// an inner cell can be given a wall; the default -1 keeps them.
struct Flat {
    BlockCell templ;
    BlockCell cell;
    int n;
    Flat(int n_, int column, int row, std::int16_t edges = -1) : n(n_) {
        BuildTemplateCell(templ, n, 1.0, 1.0);
        InitCell(cell, templ, column, row, (n - 1) * 1.0, (n - 1) * 1.0);
        if (edges >= 0)
            cell.edges = edges;
    }
};

// Counts triangles whose normal equals n exactly, so it only finds axis-aligned normals that come
// out of the solid builder as exact values such as (0, 0, 1).
int countNormal(const std::vector<CellTriangle>& t, const GLPoint& n) {
    int c = 0;
    for (const auto& tri : t)
        c += tri.normal == n;
    return c;
}

} // namespace

// Resolution indices 0 to 4 pick the grid and point counts; index 4 pairs the larger grid with the
// smallest cells. An index below the table, such as -1, gets 8 points per side, the same as index
// 0.
TEST(Resolution, TableOfGridCellsAndPoints) {
    const int grid[] = {1024, 1024, 1024, 2048, 2048};
    const int points[] = {8, 16, 32, 64, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GridCellsForResolution(i), grid[i]) << i;
        EXPECT_EQ(PointsPerSideForResolution(i), points[i]) << i;
    }
    EXPECT_EQ(PointsPerSideForResolution(-1), 8);
}

// With 4 points per side there are 16 points and 3 x 3 = 9 squares, each split into two triangles:
// 54 indices. Point 1 * 4 + 2 is row 1, column 2: x = 2 * 0.5, y = 1 * 0.25. A positive Z in the
// cross product means counter-clockwise seen from above.
TEST(TemplateCell, PointsAndCounterClockwiseTriangles) {
    BlockCell t;
    BuildTemplateCell(t, 4, 0.5, 0.25);
    ASSERT_EQ(t.points.size(), 16u);
    EXPECT_EQ(t.points[1 * 4 + 2], GLPoint(1.0, 0.25, 0.0, 0.0));
    ASSERT_EQ(t.triangleIndices.size(), 6u * 9u);
    EXPECT_EQ(std::vector<int>(t.triangleIndices.begin(), t.triangleIndices.begin() + 6),
              (std::vector<int>{4, 0, 5, 5, 0, 1}));
    for (size_t i = 0; i < t.triangleIndices.size(); i += 3) {
        const GLPoint& a = t.points[static_cast<size_t>(t.triangleIndices[i])];
        const GLPoint& b = t.points[static_cast<size_t>(t.triangleIndices[i + 1])];
        const GLPoint& c = t.points[static_cast<size_t>(t.triangleIndices[i + 2])];
        EXPECT_GT(cross(b - a, c - a).z(), 0.0) << "triangle " << i / 3;
    }
}

// A 32 x 32 grid of cells: each border cell carries the flags of the sides it touches and an inner
// cell has none. The 3.125 / 15 spacing over 16 points makes a cell's last point land exactly one
// cell width, 3.125, past its origin.
TEST(InitCell, OriginEdgesAndPoints) {
    struct Case {
        int column, row;
        std::int16_t edges;
    } cases[] = {{0, 0, kEdgeMinX | kEdgeMinY},
                 {31, 0, kEdgeMaxX | kEdgeMinY},
                 {0, 31, kEdgeMinX | kEdgeMaxY},
                 {31, 31, kEdgeMaxX | kEdgeMaxY},
                 {5, 7, 0}};
    BlockCell t;
    BuildTemplateCell(t, 16, 3.125 / 15, 1.5625 / 15);
    for (const auto& c : cases) {
        BlockCell cell;
        InitCell(cell, t, c.column, c.row, 3.125, 1.5625);
        EXPECT_EQ(cell.edges, c.edges);
        EXPECT_EQ(cell.origin, GLPoint(c.column * 3.125, c.row * 1.5625, 0, 0));
        EXPECT_DOUBLE_EQ(cell.points.back().x(), c.column * 3.125 + 15 * (3.125 / 15));
        EXPECT_EQ(cell.meshLevel, kNoMeshLevel);
        EXPECT_FALSE(cell.dirty);
    }
}

// An inner cell has no edge flags and so no walls. Each of the (n - 1)^2 squares gives two top and
// two bottom triangles; for n = 8 that is 49 squares and 196 triangles.
TEST(CellSolid, FlatInnerCellHasTopAndBottomOnly) {
    for (int n : {8, 16}) {
        Flat f(n, 5, 5);
        std::vector<CellTriangle> out;
        BuildCellSolid(f.cell, f.templ, n, -10.0, out);
        const int squares = (n - 1) * (n - 1);
        ASSERT_EQ(static_cast<int>(out.size()), 4 * squares);
        EXPECT_EQ(countNormal(out, GLPoint(0, 0, 1)), 2 * squares);
        EXPECT_EQ(countNormal(out, GLPoint(0, 0, -1)), 2 * squares);
        // Bottom triangles lie at the bottom and run clockwise seen from above.
        const CellTriangle& b = out.back();
        EXPECT_EQ(b.corner[0].z(), -10.0);
        EXPECT_LT(cross(b.corner[1] - b.corner[0], b.corner[2] - b.corner[0]).z(), 0.0);
    }
}

// Cell (0, 0) has the min-X and min-Y edges. Each side has n - 1 segments with two wall triangles
// each, and the winding of every wall triangle must give back its stored normal.
TEST(CellSolid, CornerCellWallsFaceOutward) {
    const int n = 8;
    Flat f(n, 0, 0);
    std::vector<CellTriangle> out;
    BuildCellSolid(f.cell, f.templ, n, -10.0, out);
    EXPECT_EQ(countNormal(out, GLPoint(0, -1, 0)), 2 * (n - 1));
    EXPECT_EQ(countNormal(out, GLPoint(-1, 0, 0)), 2 * (n - 1));
    EXPECT_EQ(countNormal(out, GLPoint(0, 1, 0)), 0);
    for (const auto& t : out) {
        if (t.normal.z() != 0.0)
            continue;
        GLPoint n2 = cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
        n2.normalize();
        EXPECT_EQ(n2, t.normal) << "wall triangle against its normal";
    }
    // Every side: the far cell's walls too.
    Flat g(n, 31, 31);
    BuildCellSolid(g.cell, g.templ, n, -10.0, out);
    EXPECT_EQ(countNormal(out, GLPoint(0, 1, 0)), 2 * (n - 1));
    EXPECT_EQ(countNormal(out, GLPoint(1, 0, 0)), 2 * (n - 1));
    for (const auto& t : out) {
        if (t.normal.z() != 0.0)
            continue;
        GLPoint n2 = cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
        n2.normalize();
        EXPECT_EQ(n2, t.normal);
    }
}

// A corner counts as cut through when it lies at or below the bottom, -5 included. A triangle is
// dropped, with the bottom triangle under it, only when all three of its corners are through. Top
// corners are never left below the bottom.
TEST(CellSolid, CutThroughTrianglesAndWalls) {
    // n = 2: one square, triangles (2, 0, 3) and (3, 0, 1).
    const int n = 2;
    const double bottom = -5.0;
    struct Case {
        double z[4];
        int tops, bottoms;
    } cases[] = {
        {{0, 0, 0, 0}, 2, 2},
        // Points 0 and 3 through: both triangles have two corners down: drawn.
        {{-6, 0, 0, -5}, 2, 2},
        // 0, 2, 3 through: the first triangle goes, with its bottom.
        {{-6, 0, -5, -7}, 1, 1},
        {{-6, -6, -6, -6}, 0, 0},
    };
    for (const auto& c : cases) {
        Flat f(n, 5, 5);
        for (int k = 0; k < 4; ++k)
            f.cell.points[static_cast<size_t>(k)].z() = c.z[k];
        std::vector<CellTriangle> out;
        BuildCellSolid(f.cell, f.templ, n, bottom, out);
        int tops = 0, bottoms = 0;
        for (const auto& t : out) {
            if (t.normal == GLPoint(0, 0, -1)) {
                ++bottoms;
                for (const auto& p : t.corner)
                    EXPECT_EQ(p.z(), bottom);
            } else {
                ++tops;
                for (const auto& p : t.corner)
                    EXPECT_GE(p.z(), bottom);
            }
        }
        EXPECT_EQ(tops, c.tops) << c.z[0] << c.z[1] << c.z[2] << c.z[3];
        EXPECT_EQ(bottoms, c.bottoms);
    }
    // A wall segment whose two ends are cut through emits nothing.
    Flat f(n, 5, 5, kEdgeMinY);
    f.cell.points[0].z() = -6;
    f.cell.points[1].z() = -5;
    std::vector<CellTriangle> out;
    BuildCellSolid(f.cell, f.templ, n, bottom, out);
    EXPECT_EQ(countNormal(out, GLPoint(0, -1, 0)), 0);
    // Raising one end above the bottom brings back a single wall triangle.
    f.cell.points[1].z() = -1;
    BuildCellSolid(f.cell, f.templ, n, bottom, out);
    EXPECT_EQ(countNormal(out, GLPoint(0, -1, 0)), 1);
}

// Heights come from depth values as z = 2 * R * d - R with R = 100, so a depth of 0.25 gives -50.
// Cell (31, 31) of 32 starts at pixel 31 / 32 * 1024 = 992 and row 31 / 32 * 512 = 496. SampleCell
// returns whether any height changed.
TEST(SampleCell, HeightsClampsAndBeyondTheGrid) {
    // A 100 x 50 stock at Med: 1024 x 512 pixels, R = 100.
    const int P = 1024, Q = 512;
    std::vector<float> depth(static_cast<size_t>(P) * Q);
    for (int y = 0; y < Q; ++y)
        for (int x = 0; x < P; ++x)
            depth[static_cast<size_t>(y) * P + x] = static_cast<float>(0.25 + 1e-6 * x + 1e-4 * y);
    DepthSamples g{depth.data(), P, Q, 100.0, 50.0, 100.0};
    BlockCell t, cell;
    const int n = 16;
    BuildTemplateCell(t, n, 3.125 / 15, 1.5625 / 15);
    InitCell(cell, t, 31, 31, 3.125, 1.5625);
    EXPECT_TRUE(SampleCell(g, 31, 31, n, cell));
    // The same copy again changes nothing, and says so.
    EXPECT_FALSE(SampleCell(g, 31, 31, n, cell));
    // The last point of the last cell maps one past the end: last column, last row.
    const double expectLast = 2 * 100 * static_cast<double>(depth.back()) - 100;
    EXPECT_DOUBLE_EQ(cell.points.back().z(), expectLast);
    // First point of cell (31, 31): pixel (992, 496).
    EXPECT_DOUBLE_EQ(cell.points[0].z(),
                     2 * 100 * static_cast<double>(depth[496u * P + 992]) - 100);
    EXPECT_DOUBLE_EQ(cell.points[0].x(), 31 * 3.125);

    // A default DepthSamples holds no depth copy, so sampling must leave every point as it was.
    BlockCell c2;
    InitCell(c2, t, 0, 0, 3.125, 1.5625);
    for (auto& p : c2.points)
        p.z() = -3;
    // Without a depth copy the cell stays as it is.
    DepthSamples none;
    BlockCell c3 = c2;
    SampleCell(none, 0, 0, n, c3);
    EXPECT_EQ(c3.points, c2.points);
}

// On a 4 x 2 grid the last cell's points clamp to pixel column 3 and row 1, and every depth of
// 0.25 maps to 2 * 100 * 0.25 - 100 = -50.
TEST(SampleCell, TinyGridClampsToItsLastPixel) {
    std::vector<float> depth(8, 0.25f);
    DepthSamples g{depth.data(), 4, 2, 32.0, 32.0, 100.0};
    BlockCell t, cell;
    BuildTemplateCell(t, 2, 1.0, 1.0);
    InitCell(cell, t, 31, 31, 1.0, 1.0);
    SampleCell(g, 31, 31, 2, cell);
    // Cell 31 of 32 on a 4-pixel grid: px0 = trunc(31 / 32 * 4) = 3, row 1.
    for (const auto& p : cell.points)
        EXPECT_DOUBLE_EQ(p.z(), -50.0);
}

// A plain end mill keeps half its diameter at any depth. A 45 degree taper adds depth times tan
// 45, so 3 + 2 = 5 at depth 2. A V-bit's radius grows from its tip, 1 at depth 1, and is capped at
// half the diameter, 3, at depth 10.
TEST(CutterRadius, KindsTaperAndCap) {
    CToolClass end;
    end.diameter = 6;
    EXPECT_DOUBLE_EQ(CutterRadiusAt(end, -2), 3.0);
    CToolClass tapered = end;
    tapered.taper = 45;
    EXPECT_NEAR(CutterRadiusAt(tapered, -2), 5.0, 1e-12);
    CToolClass v;
    v.toolType = kToolVBit;
    v.diameter = 6;
    v.taper = 45;
    EXPECT_NEAR(CutterRadiusAt(v, -1), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(CutterRadiusAt(v, -10), 3.0);
}

// A 100 x 100 stock in 32 cells gives 3.125 per cell. A radius of 3 around (10, 10) spans 7 to 13,
// which is columns and rows floor(7 / 3.125) = 2 to floor(13 / 3.125) = 4.
TEST(CellsAround, RangesAndOutside) {
    const GLPoint m(0, 0, 0, 0);
    CellRange r = CellsAround(GLPoint(10, 10, -2), 3.0, m, 100, 100);
    EXPECT_EQ(r.column0, 2);
    EXPECT_EQ(r.column1, 4);
    EXPECT_EQ(r.row0, 2);
    EXPECT_EQ(r.row1, 4);
    // Far outside: indices stay outside 0 .. 31 without overflowing.
    r = CellsAround(GLPoint(1e300, -1e300, -2), 3.0, m, 100, 100);
    EXPECT_GT(r.column0, 31);
    EXPECT_LT(r.row1, 0);
    // No extent: nothing.
    r = CellsAround(GLPoint(10, 10, -2), 3.0, m, 0, 100);
    EXPECT_GT(r.column0, r.column1);
}
