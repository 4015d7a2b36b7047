/*
 * Turns the depth grid into the stock's cell geometry. BuildTemplateCell makes one shared n by n
 * grid of offsets with two counter-clockwise triangles per square, and InitCell copies those
 * offsets to a cell's origin and notes which stock borders the cell lies on. SampleCell writes
 * heights from the CPU depth copy into the points. BuildCellSolid combines a sampled cell with the
 * template's triangles into top, wall and bottom triangles, and CutterRadiusAt with CellsAround
 * give the cells a cutter can reach.
 */
#include "engine/BlockCell.h"

#include <cmath>

#include "tools/ToolClass.h"

int GridCellsForResolution(int resolution) {
    return resolution > 2 ? 2048 : 1024;
}

// Any other index, including 0 and negatives, gets 8 points per side.
int PointsPerSideForResolution(int resolution) {
    switch (resolution) {
    case 1:
        return 16;
    case 2:
        return 32;
    case 3:
        return 64;
    default:
        return 8;
    }
}

void BuildTemplateCell(BlockCell& templ, int n, double stepX, double stepY) {
    templ.origin = GLPoint(0.0, 0.0, 0.0, 0.0);
    templ.points.clear();
    templ.triangleIndices.clear();
    // Fewer than two points per side span no square, so the template stays with no points and no
    // triangles.
    if (n < 2)
        return;
    templ.points.reserve(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            templ.points.emplace_back(j * stepX, i * stepY, 0.0, 0.0);
    templ.triangleIndices.reserve(static_cast<size_t>(6) * (n - 1) * (n - 1));
    // Each square is split along its diagonal k to k + n + 1. For n = 3, square k = 0 gives (3, 0,
    // 4) and (4, 0, 1); the loops stop at n - 1 because the last row and column begin no square.
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n - 1; ++j) {
            const int k = i * n + j;
            templ.triangleIndices.insert(templ.triangleIndices.end(),
                                         {k + n, k, k + n + 1, k + n + 1, k, k + 1});
        }
    }
}

void InitCell(BlockCell& cell, const BlockCell& templ, int column, int row, double cellLenX,
              double cellLenY) {
    cell.origin = GLPoint(column * cellLenX, row * cellLenY, 0.0, 0.0);
    cell.points.clear();
    cell.points.reserve(templ.points.size());
    for (const GLPoint& p : templ.points)
        cell.points.push_back(p + cell.origin);
    cell.edges = 0;
    if (column == 0)
        cell.edges |= kEdgeMinX;
    if (column == kCellsPerSide - 1)
        cell.edges |= kEdgeMaxX;
    if (row == 0)
        cell.edges |= kEdgeMinY;
    if (row == kCellsPerSide - 1)
        cell.edges |= kEdgeMaxY;
}

namespace {

GLPoint atZ(const GLPoint& p, double z) {
    return GLPoint(p.x(), p.y(), z, p.a());
}

GLPoint faceNormal(const GLPoint& a, const GLPoint& b, const GLPoint& c) {
    GLPoint n = cross(b - a, c - a);
    n.normalize();
    return n;
}

// One side of the stock: the border points k, k + stride, ... and whether the
// wall runs P, P', Q' (outward to the right of P -> Q seen from outside) or
// P', P, Q'.
void emitWall(const BlockCell& cell, int first, int last, int stride, const GLPoint& normal,
              bool pFirst, double bottomZ, std::vector<CellTriangle>& out) {
    // Each consecutive border pair p, q hangs the quad p, q, q', p' (primes at bottomZ) down as up
    // to two triangles. The first needs p above the bottom and the second needs q, so a corner
    // with no height adds no triangle. pFirst picks the corner order that makes each side wind
    // outward.
    for (int k = first; k < last; k += stride) {
        const GLPoint& p = cell.points[static_cast<size_t>(k)];
        const GLPoint& q = cell.points[static_cast<size_t>(k + stride)];
        const GLPoint pb = atZ(p, bottomZ);
        const GLPoint qb = atZ(q, bottomZ);
        if (p.z() > bottomZ) {
            if (pFirst)
                out.push_back({normal, {p, pb, qb}});
            else
                out.push_back({normal, {pb, p, qb}});
        }
        if (q.z() > bottomZ) {
            if (pFirst)
                out.push_back({normal, {p, qb, q}});
            else
                out.push_back({normal, {qb, p, q}});
        }
    }
}

} // namespace

void BuildCellSolid(const BlockCell& cell, const BlockCell& templ, int n, double bottomZ,
                    std::vector<CellTriangle>& out) {
    out.clear();
    const size_t count = static_cast<size_t>(n) * n;
    if (n < 2 || cell.points.size() < count || templ.triangleIndices.size() % 3 != 0)
        return;
    const std::vector<int>& idx = templ.triangleIndices;

    // Top surface: cut-through corners drop to the bottom; a triangle that is
    // cut through entirely is a hole.
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        GLPoint v[3];
        int below = 0;
        for (int c = 0; c < 3; ++c) {
            v[c] = cell.points[static_cast<size_t>(idx[t + c])];
            if (v[c].z() <= bottomZ) {
                v[c].z() = bottomZ;
                ++below;
            }
        }
        if (below < 3)
            out.push_back({faceNormal(v[0], v[1], v[2]), {v[0], v[1], v[2]}});
    }

    // Side walls on the stock's border, facing outward.
    if (cell.edges & kEdgeMinY)
        emitWall(cell, 0, n - 1, 1, GLPoint(0, -1, 0), true, bottomZ, out);
    // The last row is n*n - n .. n*n - 1; column 0 steps by n from 0 and the last column steps by
    // n from n - 1. Every walk stops one point early because it also reads k + stride: for n = 3
    // the MinX wall pairs (0, 3) and (3, 6).
    if (cell.edges & kEdgeMaxY)
        emitWall(cell, n * n - n, n * n - 1, 1, GLPoint(0, 1, 0), false, bottomZ, out);
    if (cell.edges & kEdgeMinX)
        emitWall(cell, 0, n * n - n, n, GLPoint(-1, 0, 0), false, bottomZ, out);
    if (cell.edges & kEdgeMaxX)
        emitWall(cell, n - 1, n * n - n, n, GLPoint(1, 0, 0), true, bottomZ, out);

    // Bottom face under every kept top triangle, clockwise seen from above.
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // The keep test must match the top pass so the bottom lies under exactly the kept
        // triangles. Corner order (v1, v0, v2) and the normal from (v0, v2, v1) both reverse the
        // template's winding, so face and normal point to -Z.
        GLPoint v[3];
        int below = 0;
        for (int c = 0; c < 3; ++c) {
            v[c] = cell.points[static_cast<size_t>(idx[t + c])];
            if (v[c].z() <= bottomZ)
                ++below;
        }
        if (below < 3) {
            for (GLPoint& p : v)
                p.z() = bottomZ;
            out.push_back({faceNormal(v[0], v[2], v[1]), {v[1], v[0], v[2]}});
        }
    }
}

bool SampleCell(const DepthSamples& grid, int column, int row, int n, BlockCell& cell) {
    const int P = grid.pixelsX;
    const int Q = grid.pixelsY;
    const double W = grid.width;
    const double H = grid.height;
    if (!grid.depth || n < 2 || P <= 0 || Q <= 0 || !(W > 0.0) || !(H > 0.0))
        return false;
    if (column < 0 || column >= kCellsPerSide || row < 0 || row >= kCellsPerSide)
        return false;
    const size_t count = static_cast<size_t>(n) * n;
    if (cell.points.size() < count)
        return false;
    const double f = W / kCellsPerSide;
    const double g = H / kCellsPerSide;
    const double sx = f / (n - 1);
    const double sy = g / (n - 1);
    // First pixel of the cell, column * P / kCellsPerSide truncated. With P = 1024, 32 cells per
    // side and n = 8, column 31 starts at 992 and sample j lies j * 32 / 7 pixels further on, so j
    // = 7 can land on 1024.
    const long long px0 = static_cast<long long>(column * f / W * P);
    const long long py0 = static_cast<long long>(row * g / H * Q);
    const long long total = static_cast<long long>(P) * Q;
    const double R = grid.halfRange;

    // The offsets depend only on the column (row) inside the cell: work them
    // out once per cell instead of once per point.
    std::vector<long long> colX(static_cast<size_t>(n));
    std::vector<long long> rowY(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        long long x = px0 + static_cast<long long>(j * sx / W * P);
        // Only exactly one past the end is pulled back (1024 becomes 1023 in that case), so the
        // last sample of the last cell reads the grid's last pixel.
        colX[static_cast<size_t>(j)] = x == P ? P - 1 : x;
    }
    for (int i = 0; i < n; ++i) {
        long long y = py0 + static_cast<long long>(i * sy / H * Q);
        rowY[static_cast<size_t>(i)] = y == Q ? Q - 1 : y;
    }
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        const long long base = rowY[static_cast<size_t>(i)] * P;
        GLPoint* pts = &cell.points[static_cast<size_t>(i) * n];
        for (int j = 0; j < n; ++j) {
            const long long index = base + colX[static_cast<size_t>(j)];
            const double d = index >= 0 && index < total ? grid.depth[index] : 0.5;
            // Depth 0 .. 1 maps to height -R .. R: with R = 100, d = 0.25 gives -50 and the
            // fallback 0.5 gives 0.
            const double z = 2 * R * d - R;
            changed |= pts[j].z() != z;
            pts[j].z() = z;
        }
    }
    return changed;
}

double CutterRadiusAt(const CToolClass& tool, double z) {
    const double D = tool.diameter;
    const double t = tool.taper * geomPi / 180;
    const double depth = -z;
    double r = D / 2;
    if (tool.taper > 0 && tool.toolType != kToolVBit)
        r = std::fabs(std::tan(t) * depth) + D / 2;
    // A V-bit starts from its tip radius, even with no taper, and is capped at half the diameter:
    // bottomRad 0, taper 45, D = 3 and depth 2 give about 2, cut to 1.5. Because of fabs, a point
    // above the top widens the same way.
    if (tool.toolType == kToolVBit) {
        r = tool.bottomRad + std::fabs(std::tan(t) * depth);
        if (r > D / 2)
            r = D / 2;
    }
    return r;
}

namespace {

// trunc toward zero, kept within -1 .. kCellsPerSide so that far-away values stay
// outside the grid without overflowing an int.
int cellIndex(double v) {
    // static_cast truncates toward zero, so values between -1 and 0 give cell 0, and a cutter
    // reaching just past the stock's minimum still counts cell 0.
    if (v < -1.0)
        return -1;
    if (v > kCellsPerSide)
        return kCellsPerSide;
    return static_cast<int>(v);
}

} // namespace

CellRange CellsAround(const GLPoint& p, double r, const GLPoint& m, double lengthX,
                      double lengthY) {
    CellRange range;
    if (!(lengthX > 0.0) || !(lengthY > 0.0) || std::isnan(p.x()) || std::isnan(p.y()) ||
        std::isnan(r))
        return range;
    // Each bound is the reach on that side as a fraction of the stock length, times the cells per
    // side. With lengthX 64, 32 cells per side, p.x - m.x = 10 and r = 3, the columns run from 3.5
    // -> 3 to 6.5 -> 6.
    range.row0 = cellIndex((p.y() - r - m.y()) / lengthY * kCellsPerSide);
    range.row1 = cellIndex((p.y() + r - m.y()) / lengthY * kCellsPerSide);
    range.column0 = cellIndex((p.x() - r - m.x()) / lengthX * kCellsPerSide);
    range.column1 = cellIndex((p.x() + r - m.x()) / lengthX * kCellsPerSide);
    return range;
}
