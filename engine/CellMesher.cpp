/*
 * Builds cell meshes whose detail follows how large a cell appears on screen. ProjectCell measures
 * how many pixels one sample step spans, and LevelForSamplePixels turns that into a level.
 * LevelMaxError and LevelMinSquare turn the level into the error and the smallest square MeshCell
 * may use. MeshCell splits the sample grid into squares until each is flat enough, then emits a
 * top, four walls and a bottom into a CellMesh. FlatShadedIndexed or FlatShadedArray then expand
 * that mesh into normal and position floats.
 */
#include "engine/CellMesher.h"

#include <algorithm>
#include <cmath>

// The allowed error doubles per level: level 0 allows half a sample spacing and level 3 four
// spacings. A spacing that is not positive, or is NaN, gives 0.
double LevelMaxError(int level, double sampleSpacing) {
    if (!(sampleSpacing > 0.0))
        return 0.0;
    return std::ldexp(sampleSpacing, std::clamp(level, -40, 40) - 1);
}

int LevelMinSquare(int level) {
    return level <= 1 ? 1 : 1 << std::min(level - 1, 20);
}

// Doubles or halves samplePixels into [1, 2), counting the steps: 0.3 becomes 0.6 then 1.2, giving
// level 2; 5 becomes 2.5 then 1.25, giving level -2. Fewer pixels per step thus gives a higher,
// coarser level, and a value that cannot be measured gives the coarsest, 30.
int LevelForSamplePixels(double samplePixels) {
    if (!(samplePixels > 0.0))
        return 30;
    int level = 0;
    double span = samplePixels;
    while (span < 1.0 && level < 30) {
        span *= 2;
        ++level;
    }
    while (span >= 2.0 && level > -30) {
        span /= 2;
        --level;
    }
    return level;
}

namespace {

// Window coordinates of a model point.
bool project(const double mv[16], const double pr[16], const int vp[4], double x, double y,
             double z, double out[2]) {
    // Matrices are column-major as OpenGL keeps them, element (r, c) at m[4c + r]. The model point
    // goes to eye, then to clip, and the divide by w and the viewport map give window x and y; a w
    // of about zero cannot be divided and reports failure.
    double eye[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    if (!(std::fabs(clip[3]) > 1e-12))
        return false;
    out[0] = vp[0] + (clip[0] / clip[3] + 1) * vp[2] / 2;
    out[1] = vp[1] + (clip[1] / clip[3] + 1) * vp[3] / 2;
    return true;
}

} // namespace

CellOnScreen ProjectCell(const double modelview[16], const double projection[16],
                         const int viewport[4], const double boxMin[3], const double boxMax[3],
                         double sampleSpacing) {
    CellOnScreen out;
    double lo[2] = {1e300, 1e300};
    double hi[2] = {-1e300, -1e300};
    for (int k = 0; k < 8; ++k) {
        double w[2];
        if (!project(modelview, projection, viewport, (k & 1) ? boxMax[0] : boxMin[0],
                     (k & 2) ? boxMax[1] : boxMin[1], (k & 4) ? boxMax[2] : boxMin[2], w)) {
            // Behind a perspective eye: drawn at full detail.
            out.visible = true;
            out.samplePixels = 1e9;
            return out;
        }
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], w[a]);
            hi[a] = std::max(hi[a], w[a]);
        }
    }
    out.visible = hi[0] >= viewport[0] && lo[0] <= viewport[0] + viewport[2] &&
                  hi[1] >= viewport[1] && lo[1] <= viewport[1] + viewport[3];
    if (projection[3] == 0.0 && projection[7] == 0.0 && projection[11] == 0.0) {
        // Orthographic: a length shows the same at every turn of the view,
        // so the level does not change while the view is turned.
        const double px = std::max(std::fabs(projection[0]) * viewport[2],
                                   std::fabs(projection[5]) * viewport[3]) /
                          2;
        // px is pixels per eye unit on the more magnified screen axis, and a modelview column's
        // length is how far one model unit along that axis reaches in eye space. The largest
        // product bounds a sample step's screen length whatever the rotation.
        for (int axis = 0; axis < 3; ++axis) {
            const double* c = &modelview[4 * axis];
            out.samplePixels =
                std::max(out.samplePixels,
                         std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * sampleSpacing * px);
        }
        return out;
    }
    // Perspective: the step is measured at the box's minimum corner by projecting it, plus one
    // spacing along each axis, and keeping the longest screen distance. If that corner cannot be
    // projected, samplePixels keeps its initial value.
    double o[2];
    if (!project(modelview, projection, viewport, boxMin[0], boxMin[1], boxMin[2], o))
        return out;
    const double steps[3][3] = {
        {sampleSpacing, 0, 0}, {0, sampleSpacing, 0}, {0, 0, sampleSpacing}};
    for (const auto& s : steps) {
        double w[2];
        if (project(modelview, projection, viewport, boxMin[0] + s[0], boxMin[1] + s[1],
                    boxMin[2] + s[2], w))
            out.samplePixels = std::max(out.samplePixels, std::hypot(w[0] - o[0], w[1] - o[1]));
    }
    return out;
}

namespace {

// Builds one cell's mesh; holds the clamped heights and the vertex numbers.
class Mesher {
public:
    Mesher(const BlockCell& cell, int n, double maxError, double bottomZ, int minSquare,
           CellMesh& out)
        : cell_(cell), n_(n), maxError_(maxError), bottomZ_(bottomZ),
          minSquare_(std::max(minSquare, 1)), out_(out) {
        // Heights are clamped to bottomZ once, so every test and vertex sees cut-through points at
        // the bottom. used_ marks points that are a corner of some leaf; top_ and low_ hold each
        // point's vertex number, -1 until first needed, so neighbours share vertices.
        const size_t count = static_cast<size_t>(n) * n;
        z_.resize(count);
        for (size_t k = 0; k < count; ++k)
            z_[k] = std::max(cell.points[k].z(), bottomZ);
        used_.assign(count, 0);
        top_.assign(count, -1);
        low_.assign(count, -1);
    }

    // All leaves must exist before any is emitted, because a leaf's outline takes in the corners
    // of neighbouring leaves split after it. The per-part counts are differences of the running
    // total, so the order top, walls, bottom matters.
    void Run() {
        split(0, 0, n_ - 1, n_ - 1);
        for (const Leaf& leaf : leaves_)
            emitLeaf(leaf);
        out_.topTriangles = out_.TriangleCount();
        emitWalls();
        out_.wallTriangles = out_.TriangleCount() - out_.topTriangles;
        emitBottom();
        out_.bottomTriangles = out_.TriangleCount() - out_.topTriangles - out_.wallTriangles;
    }

private:
    struct Leaf {
        int x0, y0, x1, y1;
    };

    double h(int i, int j) const { return z_[static_cast<size_t>(i) * n_ + j]; }

    // Whether every sample of the square lies within the error of its two
    // triangles (diagonal (x0, y0) - (x1, y1)).
    bool flatEnough(int x0, int y0, int x1, int y1) const {
        // Corners are a (x0, y0), b (x1, y0), c (x1, y1) and d (x0, y1). With u across and v up, u
        // >= v is triangle A, B, C and the rest is A, D, C; each formula meets its corners, e.g. u
        // = 1, v = 0 gives b. Splitting never makes a side shorter than one step, so w and ht are
        // at least 1.
        const double a = h(y0, x0), b = h(y0, x1), c = h(y1, x1), d = h(y1, x0);
        const double w = x1 - x0, ht = y1 - y0;
        for (int i = y0; i <= y1; ++i) {
            const double v = (i - y0) / ht;
            for (int j = x0; j <= x1; ++j) {
                const double u = (j - x0) / w;
                const double plane =
                    u >= v ? a + u * (b - a) + v * (c - b) : a + v * (d - a) + u * (c - d);
                if (std::fabs(h(i, j) - plane) > maxError_)
                    return false;
            }
        }
        return true;
    }

    void split(int x0, int y0, int x1, int y1) {
        const bool unit = x1 - x0 <= minSquare_ && y1 - y0 <= minSquare_;
        if (unit || flatEnough(x0, y0, x1, y1)) {
            leaves_.push_back({x0, y0, x1, y1});
            for (int i : {y0, y1})
                for (int j : {x0, x1})
                    used_[static_cast<size_t>(i) * n_ + j] = 1;
            return;
        }
        // Sides of two or more steps are halved; a one-step side is kept whole and its extra calls
        // are skipped. Halves share their middle line, 0..7 giving 0..3 and 3..7, so neighbouring
        // leaves meet on the same sample points.
        const int mx = x1 - x0 >= 2 ? (x0 + x1) / 2 : x1;
        const int my = y1 - y0 >= 2 ? (y0 + y1) / 2 : y1;
        split(x0, y0, mx, my);
        if (mx < x1)
            split(mx, y0, x1, my);
        if (my < y1) {
            split(x0, my, mx, y1);
            if (mx < x1)
                split(mx, my, x1, y1);
        }
    }

    std::uint32_t vertex(int i, int j) {
        const size_t k = static_cast<size_t>(i) * n_ + j;
        if (top_[k] < 0) {
            top_[k] = static_cast<int>(out_.xyz.size() / 3);
            const GLPoint& p = cell_.points[k];
            out_.xyz.insert(out_.xyz.end(), {static_cast<float>(p.x()), static_cast<float>(p.y()),
                                             static_cast<float>(z_[k])});
        }
        return static_cast<std::uint32_t>(top_[k]);
    }

    std::uint32_t lowVertex(int i, int j) {
        const size_t k = static_cast<size_t>(i) * n_ + j;
        if (low_[k] < 0) {
            low_[k] = static_cast<int>(out_.xyz.size() / 3);
            const GLPoint& p = cell_.points[k];
            out_.xyz.insert(out_.xyz.end(), {static_cast<float>(p.x()), static_cast<float>(p.y()),
                                             static_cast<float>(bottomZ_)});
        }
        return static_cast<std::uint32_t>(low_[k]);
    }

    bool atBottom(int i, int j) const { return h(i, j) <= bottomZ_; }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        out_.indices.insert(out_.indices.end(), {a, b, c});
    }

    void emitLeaf(const Leaf& s) {
        // The square's outline counter-clockwise from (x0, y0), with every
        // corner of a neighbouring square that lies on it.
        ring_.clear();
        // Each loop stops before the next side's start, so every corner is pushed once and the
        // ring runs counter-clockwise seen from +Z.
        for (int j = s.x0; j < s.x1; ++j)
            pushIfUsed(s.y0, j);
        for (int i = s.y0; i < s.y1; ++i)
            pushIfUsed(i, s.x1);
        for (int j = s.x1; j > s.x0; --j)
            pushIfUsed(s.y1, j);
        for (int i = s.y1; i > s.y0; --i)
            pushIfUsed(i, s.x0);
        const bool aLow = atBottom(s.y0, s.x0), cLow = atBottom(s.y1, s.x1);
        // A leaf's own corners are always marked, so four points means no neighbour's corner lies
        // on its sides. A triangle is dropped only when all three of its corners sit at the
        // bottom, leaving a hole.
        if (ring_.size() <= 4) {
            // (D, A, C) and (C, A, B), as the full-detail cell has them.
            const bool bLow = atBottom(s.y0, s.x1), dLow = atBottom(s.y1, s.x0);
            if (!(dLow && aLow && cLow))
                triangle(vertex(s.y1, s.x0), vertex(s.y0, s.x0), vertex(s.y1, s.x1));
            if (!(cLow && aLow && bLow))
                triangle(vertex(s.y1, s.x1), vertex(s.y0, s.x0), vertex(s.y0, s.x1));
            return;
        }
        // A fan around the middle of the diagonal, at the diagonal's height.
        const GLPoint& pa = cell_.points[static_cast<size_t>(s.y0) * n_ + s.x0];
        // More points are T-junctions: one long edge beside a finer neighbour's shorter edges
        // would leave a crack. Instead the leaf becomes a fan from the diagonal's midpoint, at the
        // mean of A's and C's heights, to every ring point. A fan triangle is skipped only when
        // the centre and both of its ring points lie at the bottom.
        const GLPoint& pc = cell_.points[static_cast<size_t>(s.y1) * n_ + s.x1];
        const bool centreLow = aLow && cLow;
        const auto centre = static_cast<std::uint32_t>(out_.xyz.size() / 3);
        out_.xyz.insert(out_.xyz.end(), {static_cast<float>((pa.x() + pc.x()) / 2),
                                         static_cast<float>((pa.y() + pc.y()) / 2),
                                         static_cast<float>((h(s.y0, s.x0) + h(s.y1, s.x1)) / 2)});
        for (size_t r = 0; r < ring_.size(); ++r) {
            const RingPoint& p = ring_[r];
            const RingPoint& q = ring_[(r + 1) % ring_.size()];
            if (centreLow && atBottom(p.i, p.j) && atBottom(q.i, q.j))
                continue;
            triangle(centre, vertex(p.i, p.j), vertex(q.i, q.j));
        }
    }

    void pushIfUsed(int i, int j) {
        if (used_[static_cast<size_t>(i) * n_ + j])
            ring_.push_back({i, j});
    }

    // One edge of the cell hung down to the bottom: the used points along it
    // from (i, j) in steps (di, dj); outward to the right of the walk seen
    // from outside when pFirst (P, P', Q'), else (P', P, Q').
    void wall(int i, int j, int di, int dj, bool pFirst) {
        // Only used points are taken, the same ones the leaves along this edge have in their
        // outlines, so the wall's top edge meets the surface without gaps.
        edge_.clear();
        for (int k = 0; k < n_; ++k, i += di, j += dj)
            if (used_[static_cast<size_t>(i) * n_ + j])
                edge_.push_back({i, j});
        for (size_t k = 0; k + 1 < edge_.size(); ++k) {
            const RingPoint& p = edge_[k];
            const RingPoint& q = edge_[k + 1];
            // A pair with both ends at the bottom has no height and is skipped; otherwise the quad
            // is split as in BuildCellSolid's walls.
            const bool pUp = !atBottom(p.i, p.j), qUp = !atBottom(q.i, q.j);
            if (!pUp && !qUp)
                continue;
            const std::uint32_t pt = vertex(p.i, p.j), pb = lowVertex(p.i, p.j);
            const std::uint32_t qt = vertex(q.i, q.j), qb = lowVertex(q.i, q.j);
            if (pUp) {
                if (pFirst)
                    triangle(pt, pb, qb);
                else
                    triangle(pb, pt, qb);
            }
            if (qUp) {
                if (pFirst)
                    triangle(pt, qb, qt);
                else
                    triangle(qb, pt, qt);
            }
        }
    }

    void emitWalls() {
        // Walls go on all four sides of every cell, whatever its edge bits; i is the row, so i = 0
        // is the y minimum.
        const int m = n_ - 1;
        wall(0, 0, 0, 1, true);  // y minimum, facing -y
        wall(m, 0, 0, 1, false); // y maximum, facing +y
        wall(0, 0, 1, 0, false); // x minimum, facing -x
        wall(0, m, 1, 0, true);  // x maximum, facing +x
    }

    void emitBottom() {
        // The bottom covers the whole cell, whatever holes the top has. With m = n - 1, b is (x
        // max, y min) and d is (x min, y max), so (a, c, b) and (a, d, c) run clockwise seen from
        // +Z and face down.
        const int m = n_ - 1;
        const std::uint32_t a = lowVertex(0, 0), b = lowVertex(0, m);
        const std::uint32_t c = lowVertex(m, m), d = lowVertex(m, 0);
        triangle(a, c, b);
        triangle(a, d, c);
    }

    struct RingPoint {
        int i, j;
    };

    const BlockCell& cell_;
    int n_;
    double maxError_;
    double bottomZ_;
    int minSquare_;
    CellMesh& out_;
    std::vector<double> z_;
    std::vector<char> used_;
    std::vector<int> top_;
    std::vector<int> low_;
    std::vector<Leaf> leaves_;
    std::vector<RingPoint> ring_;
    std::vector<RingPoint> edge_;
};

} // namespace

void MeshCell(const BlockCell& cell, int n, double maxError, double bottomZ, CellMesh& out,
              int minSquare) {
    out.xyz.clear();
    out.indices.clear();
    out.topTriangles = out.wallTriangles = out.bottomTriangles = 0;
    if (n < 2 || cell.points.size() < static_cast<size_t>(n) * n)
        return;
    // The floor keeps flatEnough from splitting flat ground over rounding noise when the error
    // asked for is 0.
    Mesher(cell, n, std::max(maxError, 1e-9), bottomZ, minSquare, out).Run();
}

namespace {

void faceNormal(const float* a, const float* b, const float* c, float n[3]) {
    const double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double f[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    double nx = e[1] * f[2] - e[2] * f[1];
    double ny = e[2] * f[0] - e[0] * f[2];
    double nz = e[0] * f[1] - e[1] * f[0];
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0) {
        nx /= len;
        ny /= len;
        nz /= len;
    }
    n[0] = static_cast<float>(nx);
    n[1] = static_cast<float>(ny);
    n[2] = static_cast<float>(nz);
}

} // namespace

void FlatShadedIndexed(const CellMesh& mesh, std::vector<float>& vertices,
                       std::vector<std::uint32_t>& indices) {
    const size_t count = mesh.xyz.size() / 3;
    const size_t triangles = mesh.indices.size() / 3;
    vertices.clear();
    // Each mesh vertex is copied once with a placeholder +Z normal. Each triangle then appends a
    // copy of its third corner carrying the face normal and points its third index there, so only
    // that corner holds the true normal. Four vertices and two triangles give 6 vertices, or 36
    // floats.
    vertices.reserve((count + triangles) * 6);
    for (size_t k = 0; k < count; ++k)
        vertices.insert(vertices.end(), {0.0f, 0.0f, 1.0f, mesh.xyz[3 * k], mesh.xyz[3 * k + 1],
                                         mesh.xyz[3 * k + 2]});
    indices.clear();
    indices.reserve(triangles * 3);
    const float* v = mesh.xyz.data();
    for (size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = mesh.indices[3 * t], b = mesh.indices[3 * t + 1];
        const std::uint32_t c = mesh.indices[3 * t + 2];
        const float* pc = v + 3 * static_cast<size_t>(c);
        float n[3];
        faceNormal(v + 3 * static_cast<size_t>(a), v + 3 * static_cast<size_t>(b), pc, n);
        const auto last = static_cast<std::uint32_t>(vertices.size() / 6);
        vertices.insert(vertices.end(), {n[0], n[1], n[2], pc[0], pc[1], pc[2]});
        indices.insert(indices.end(), {a, b, last});
    }
}

void FlatShadedArray(const CellMesh& mesh, std::vector<float>& out) {
    out.clear();
    // Nothing is shared: three vertices per triangle, each the face normal then its position, 18
    // floats per triangle; a trailing partial triangle is skipped.
    out.reserve(mesh.indices.size() * 6);
    const float* v = mesh.xyz.data();
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const float* a = v + 3 * static_cast<size_t>(mesh.indices[t]);
        const float* b = v + 3 * static_cast<size_t>(mesh.indices[t + 1]);
        const float* c = v + 3 * static_cast<size_t>(mesh.indices[t + 2]);
        const double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double f[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        double nx = e[1] * f[2] - e[2] * f[1];
        double ny = e[2] * f[0] - e[0] * f[2];
        double nz = e[0] * f[1] - e[1] * f[0];
        const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        for (const float* p : {a, b, c})
            out.insert(out.end(), {static_cast<float>(nx), static_cast<float>(ny),
                                   static_cast<float>(nz), p[0], p[1], p[2]});
    }
}
