// The cells of the stock block: 32 x 32 square patches of n x n sample points
// whose heights are copied from the depth grid, and the triangles each cell
// turns into (top surface, side walls on the stock's border, bottom face).
//
// Everything here is plain arithmetic on points: no OpenGL, so the sampling,
// the choice of cells around a cut and the cell solid are tested without a
// context.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GLPoint.h"

class CToolClass;

#include "engine/EngineConstants.h" // kCellsPerSide, kCellCount

// The level of a cell that has no mesh yet (levels may be negative).
inline constexpr int kNoMeshLevel = -1000;

// Edge bits of a cell: the sides of the stock it lies on.
enum CellEdge : std::int16_t {
    kEdgeMinY = 1,
    kEdgeMaxY = 2,
    kEdgeMinX = 4,
    kEdgeMaxX = 8,
};

// Depth-grid pixels along the longer side for a resolution index.
int GridCellsForResolution(int resolution);
// Sample points along each side of a cell for a resolution index.
int PointsPerSideForResolution(int resolution);

class BlockCell {
public:
    // (column * cellLenX, row * cellLenY, 0, 0), relative to the stock's
    // minimum corner.
    GLPoint origin;
    // n * n sample points, index i * n + j for row i and column j; x and y are
    // fixed at creation, z is the height.
    std::vector<GLPoint> points;
    // The cell's mesh as the display draws it (flat-shaded, three normal
    // and three corner floats per vertex), the level it was built at
    // (kNoMeshLevel before the first) and its triangles.
    std::vector<float> shaded;
    // Three indices into shaded per triangle; the last corner's normal is
    // the triangle's (drawn flat-shaded).
    std::vector<std::uint32_t> shadedIndices;
    int meshLevel = kNoMeshLevel;
    int meshTriangles = 0;
    // Heights changed since the mesh was built.
    bool dirty = false;
    // CellEdge bits.
    std::int16_t edges = 0;
    // Only the shared template carries them: three point indices per top
    // triangle, counter-clockwise seen from +Z.
    std::vector<int> triangleIndices;
};

// Rebuilds the shared template: origin zero, points (j * stepX, i * stepY) and
// the two triangles (k + n, k, k + n + 1), (k + n + 1, k, k + 1) of every grid
// square k = i * n + j.
void BuildTemplateCell(BlockCell& templ, int n, double stepX, double stepY);

// A new cell of the grid at (column, row): the template's points moved by the
// origin, with the edge bits of its place on the stock.
void InitCell(BlockCell& cell, const BlockCell& templ, int column, int row, double cellLenX,
              double cellLenY);

// One flat-shaded triangle of a cell's solid: the normal goes with every
// corner.
struct CellTriangle {
    GLPoint normal;
    GLPoint corner[3];
};

// The solid of a cell over the template's triangles, in emission order: top
// triangles (points at or below bottomZ pulled to it, triangles with all three
// corners there left out), the side walls named by the cell's edge bits, then
// the bottom face under every top triangle that was kept.
void BuildCellSolid(const BlockCell& cell, const BlockCell& templ, int n, double bottomZ,
                    std::vector<CellTriangle>& out);

// The depth grid as the cells see it: the CPU copy of the depths, its size in
// pixels, the world size it covers and the depth half range R.
struct DepthSamples {
    const float* depth = nullptr;
    int pixelsX = 0;
    int pixelsY = 0;
    double width = 0.0;
    double height = 0.0;
    double halfRange = 100.0;
};

// Copies heights z = 2 R d - R from the depth copy into the cell's points for
// cell (column, row) at resolution n. A sample one past the last column or row
// is taken from the last one; a sample beyond the grid reads depth 0.5 (Z = 0).
// Without a depth copy the cell is left as it is. True when a height changed.
bool SampleCell(const DepthSamples& grid, int column, int row, int n, BlockCell& cell);

// Radius of the cutter at depth (-z) below the stock top: half the diameter,
// widened by the taper, and for a V-bit its tip radius plus the cone, at most
// half the diameter.
double CutterRadiusAt(const CToolClass& tool, double z);

// The cells a cutter of radius r at p can have touched, as inclusive column and
// row ranges (not clamped to the grid; the caller skips cells outside it).
// Empty (first > last) when the stock has no extent.
struct CellRange {
    int column0 = 0;
    int column1 = -1;
    int row0 = 0;
    int row1 = -1;
};
CellRange CellsAround(const GLPoint& p, double r, const GLPoint& stockMin, double lengthX,
                      double lengthY);
