#include "engine/StockMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

constexpr float kMustSplit = std::numeric_limits<float>::infinity();
// Largest tile side in corner steps (a power of two).
constexpr int kMaxTile = 1024;

// The right-triangle hierarchy of one square tile of side T (a power of two):
// triangle k has its longest edge from a to b; its right angle c and the
// middle of a-b follow from them. The last T * T triangles are the finest.
struct Hierarchy {
    int side = 0;
    int count = 0;
    int parents = 0;
    std::vector<std::uint16_t> coords; // ax, ay, bx, by per triangle

    // The halves of triangle k (k < parents). Triangle k's id k + 2 holds
    // its path from the root in its bits below the leading one, the root's
    // choice lowest; a half adds the next bit above them.
    int Child(int k, int half) const {
        const unsigned id = static_cast<unsigned>(k) + 2;
        const int level = 30 - __builtin_clz(id);
        return static_cast<int>(id + (1u << (level + 1 + half))) - 2;
    }

    explicit Hierarchy(int t) : side(t), count(t * t * 2 - 2), parents(t * t * 2 - 2 - t * t) {
        coords.resize(static_cast<size_t>(count) * 4);
        for (int i = 0; i < count; ++i) {
            int id = i + 2;
            int ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
            if (id & 1) {
                bx = by = cx = t;
            } else {
                ax = ay = cy = t;
            }
            while ((id >>= 1) > 1) {
                const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
                if (id & 1) {
                    bx = ax;
                    by = ay;
                    ax = cx;
                    ay = cy;
                } else {
                    ax = bx;
                    ay = by;
                    bx = cx;
                    by = cy;
                }
                cx = mx;
                cy = my;
            }
            std::uint16_t* k = &coords[static_cast<size_t>(i) * 4];
            k[0] = static_cast<std::uint16_t>(ax);
            k[1] = static_cast<std::uint16_t>(ay);
            k[2] = static_cast<std::uint16_t>(bx);
            k[3] = static_cast<std::uint16_t>(by);
        }
    }
};

// Working arrays of one tile, kept from tile to tile.
struct TileScratch {
    std::vector<float> top, bottom;  // split errors per hypotenuse middle
    std::vector<std::uint8_t> bits;  // per triangle: what its corners hold
    std::vector<std::uint8_t> split; // per triangle: must split in both
};

struct Mesher {
    const StockHeights& in;
    int nx = 0, ny = 0; // corners along X and Y
    double dx = 0.0, dy = 0.0;
    std::vector<float> height; // per corner
    std::vector<std::uint8_t> solid;
    std::vector<std::int32_t> topId, bottomId;
    StockMesh mesh;
    // Bottom triangles, appended after the top's.
    std::vector<std::uint32_t> bottom;

    explicit Mesher(const StockHeights& h) : in(h) {}

    size_t At(int i, int j) const { return static_cast<size_t>(j) * nx + i; }
    bool Holds(int i, int j) const {
        return i >= 0 && j >= 0 && i < nx && j < ny && solid[At(i, j)];
    }

    // thinnest: material no thicker than this is left out (within the
    // tolerance of the bottom it stands on).
    void Corners(double thinnest) {
        nx = in.pixelsX + 1;
        ny = in.pixelsY + 1;
        dx = (in.xMax - in.xMin) / in.pixelsX;
        dy = (in.yMax - in.yMin) / in.pixelsY;
        height.resize(static_cast<size_t>(nx) * ny);
        solid.resize(height.size());
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double z = CornerHeight(in, i, j);
                height[At(i, j)] = static_cast<float>(z);
                solid[At(i, j)] = z > in.bottom + thinnest;
            }
    }

    // Calls f(a, b, c) in corner indices for the grid's own triangles (legs
    // of one step) of every tile, as the hierarchy lays them.
    template <typename F> void ForFinest(const Hierarchy& h, F f) const {
        const int t = h.side;
        for (int oy = 0; oy < ny - 1; oy += t)
            for (int ox = 0; ox < nx - 1; ox += t)
                for (int k = h.parents; k < h.count; ++k) {
                    const std::uint16_t* c = &h.coords[static_cast<size_t>(k) * 4];
                    const int ax = c[0], ay = c[1], bx = c[2], by = c[3];
                    const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
                    const int cx = mx + my - ay, cy = my + ax - mx;
                    // The table's last level still has legs of two steps;
                    // its halves are the grid's own triangles.
                    f(ox + cx, oy + cy, ox + ax, oy + ay, ox + mx, oy + my);
                    f(ox + bx, oy + by, ox + cx, oy + cy, ox + mx, oy + my);
                }
    }

    // Key of the edge between two neighbouring corners.
    size_t EdgeKey(int ai, int aj, int bi, int bj) const {
        if (bj < aj || (bj == aj && bi < ai)) {
            std::swap(ai, bi);
            std::swap(aj, bj);
        }
        const int di = bi - ai, dj = bj - aj;
        const int dir = dj == 0 ? 0 : di == 0 ? 1 : di > 0 ? 2 : 3;
        return At(ai, aj) * 4 + static_cast<size_t>(dir);
    }

    // Drops corners where the solid would touch itself at a single point
    // (the border of the material passes through them more than once):
    // there the walls could not stay manifold.
    size_t RemovePinches(const Hierarchy& h, std::vector<std::uint8_t>& onBorder) {
        size_t dropped = 0;
        std::vector<std::uint8_t> edges(static_cast<size_t>(nx) * ny * 4);
        std::vector<std::uint8_t> ends(static_cast<size_t>(nx) * ny);
        for (int round = 0; round < 1000; ++round) {
            std::fill(edges.begin(), edges.end(), 0);
            ForFinest(h, [&](int ax, int ay, int bx, int by, int cx, int cy) {
                if (!Holds(ax, ay) || !Holds(bx, by) || !Holds(cx, cy))
                    return;
                ++edges[EdgeKey(ax, ay, bx, by)];
                ++edges[EdgeKey(bx, by, cx, cy)];
                ++edges[EdgeKey(cx, cy, ax, ay)];
            });
            std::fill(ends.begin(), ends.end(), 0);
            for (size_t k = 0; k < edges.size(); ++k) {
                if (edges[k] != 1)
                    continue;
                const size_t v = k / 4;
                const int i = static_cast<int>(v % nx), j = static_cast<int>(v / nx);
                static const int step[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                ++ends[v];
                ++ends[At(i + step[k % 4][0], j + step[k % 4][1])];
            }
            size_t pinched = 0;
            for (size_t v = 0; v < ends.size(); ++v)
                if (ends[v] > 2 && solid[v]) {
                    solid[v] = 0;
                    ++pinched;
                }
            dropped += pinched;
            if (pinched == 0)
                break;
        }
        onBorder.assign(ends.size(), 0);
        for (size_t v = 0; v < ends.size(); ++v)
            onBorder[v] = ends[v] > 0;
        return dropped;
    }

    // How far the corners inside triangle (a, b, c) lie from its plane;
    // kMustSplit when it holds both material and none. Stops early once
    // past limit.
    float Deviation(int ax, int ay, int bx, int by, int cx, int cy, double limit) const {
        const auto h = [&](int i, int j) -> double {
            return i < nx && j < ny ? height[At(i, j)] : in.bottom;
        };
        const long ux = bx - ax, uy = by - ay, vx = cx - ax, vy = cy - ay;
        const long det = ux * vy - uy * vx;
        if (det == 0)
            return 0.0f;
        const double za = h(ax, ay), zb = h(bx, by), zc = h(cx, cy);
        const int x0 = std::min({ax, bx, cx}), x1 = std::max({ax, bx, cx});
        const int y0 = std::min({ay, by, cy}), y1 = std::max({ay, by, cy});
        bool full = false, empty = false;
        double worst = 0.0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const long px = x - ax, py = y - ay;
                long nb = px * vy - py * vx;
                long nc = ux * py - uy * px;
                long d = det;
                if (d < 0) {
                    nb = -nb;
                    nc = -nc;
                    d = -d;
                }
                if (nb < 0 || nc < 0 || nb + nc > d)
                    continue;
                if (Holds(x, y))
                    full = true;
                else
                    empty = true;
                if (full && empty)
                    return kMustSplit;
                if (!full)
                    continue;
                const double plane = za + (zb - za) * nb / d + (zc - za) * nc / d;
                worst = std::max(worst, std::fabs(h(x, y) - plane));
                if (worst > limit)
                    return static_cast<float>(worst);
            }
        }
        return static_cast<float>(worst);
    }

    std::uint32_t Vertex(std::vector<std::int32_t>& ids, int i, int j, bool top) {
        std::int32_t& id = ids[At(i, j)];
        if (id < 0) {
            id = static_cast<std::int32_t>(mesh.vertices.size() / 3);
            mesh.vertices.push_back(in.xMin + i * dx);
            mesh.vertices.push_back(in.yMin + j * dy);
            mesh.vertices.push_back(top ? static_cast<double>(height[At(i, j)]) : in.bottom);
        }
        return static_cast<std::uint32_t>(id);
    }

    // Emits triangle (a, b, c) of the top, or of the bottom facing down, when
    // its three corners hold material.
    void Emit(int ax, int ay, int bx, int by, int cx, int cy, bool top) {
        if (!Holds(ax, ay) || !Holds(bx, by) || !Holds(cx, cy))
            return;
        // Counter-clockwise seen from above.
        const long cross =
            static_cast<long>(bx - ax) * (cy - ay) - static_cast<long>(by - ay) * (cx - ax);
        if (cross < 0) {
            std::swap(bx, cx);
            std::swap(by, cy);
        }
        std::vector<std::int32_t>& ids = top ? topId : bottomId;
        const std::uint32_t a = Vertex(ids, ax, ay, top), b = Vertex(ids, bx, by, top),
                            c = Vertex(ids, cx, cy, top);
        if (top)
            mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
        else
            bottom.insert(bottom.end(), {a, c, b});
    }

    // What the corners of a triangle of the hierarchy hold.
    enum : std::uint8_t { kFull = 1, kEmpty = 2, kOnBorder = 4 };
    std::uint8_t CornerBits(int i, int j, const std::vector<std::uint8_t>& onBorder) const {
        if (!Holds(i, j))
            return kEmpty;
        return static_cast<std::uint8_t>(kFull | (onBorder[At(i, j)] ? kOnBorder : 0));
    }

    void Tile(const Hierarchy& hi, int ox, int oy, double tolerance,
              const std::vector<std::uint8_t>& onBorder, TileScratch& w) {
        const int t = hi.side, size = t + 1;
        w.top.assign(static_cast<size_t>(size) * size, 0.0f);
        w.bottom.assign(w.top.size(), 0.0f);
        w.bits.assign(static_cast<size_t>(hi.count), 0);
        w.split.assign(static_cast<size_t>(hi.count), 0);
        // Borders shared with another tile keep every corner, so that both
        // tiles split them alike.
        const bool left = ox > 0, below = oy > 0;
        const bool right = (ox + t) < (nx - 1), above = (oy + t) < (ny - 1);
        auto spread = [&](std::vector<float>& errors, int k, float own) {
            const std::uint16_t* c = &hi.coords[static_cast<size_t>(k) * 4];
            const int ax = c[0], ay = c[1], bx = c[2], by = c[3];
            const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
            const int cx = mx + my - ay, cy = my + ax - mx;
            float& e = errors[static_cast<size_t>(my) * size + mx];
            e = std::max(e, own);
            if (k < hi.parents) {
                const float l =
                    errors[static_cast<size_t>((ay + cy) >> 1) * size + ((ax + cx) >> 1)];
                const float r =
                    errors[static_cast<size_t>((by + cy) >> 1) * size + ((bx + cx) >> 1)];
                e = std::max({e, l, r});
            }
        };
        // The top: split wherever a corner inside lies beyond the tolerance
        // from the triangle, or material and none meet.
        for (int k = hi.count - 1; k >= 0; --k) {
            const std::uint16_t* c = &hi.coords[static_cast<size_t>(k) * 4];
            const int ax = c[0], ay = c[1], bx = c[2], by = c[3];
            const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
            const int cx = mx + my - ay, cy = my + ax - mx;
            std::uint8_t bits;
            if (k >= hi.parents)
                bits = CornerBits(ox + ax, oy + ay, onBorder) |
                       CornerBits(ox + bx, oy + by, onBorder) |
                       CornerBits(ox + cx, oy + cy, onBorder) |
                       CornerBits(ox + mx, oy + my, onBorder);
            else
                bits = w.bits[static_cast<size_t>(hi.Child(k, 0))] |
                       w.bits[static_cast<size_t>(hi.Child(k, 1))];
            w.bits[static_cast<size_t>(k)] = bits;
            float own;
            if ((left && ax == 0 && bx == 0) || (right && ax == t && bx == t) ||
                (below && ay == 0 && by == 0) || (above && ay == t && by == t) ||
                tolerance <= 0.0 || (bits & (kFull | kEmpty)) == (kFull | kEmpty)) {
                own = kMustSplit;
                w.split[static_cast<size_t>(k)] = 1;
            } else if (!(bits & kFull)) {
                own = 0.0f;
            } else {
                own = Deviation(ox + ax, oy + ay, ox + bx, oy + by, ox + cx, oy + cy, tolerance);
            }
            spread(w.top, k, own);
        }
        // The bottom is flat: it splits only where it must, and like the top
        // wherever a triangle reaches the border of the material, so that
        // top and bottom end on the same edges there.
        for (int k = hi.count - 1; k >= 0; --k) {
            const std::uint16_t* c = &hi.coords[static_cast<size_t>(k) * 4];
            const int mx = (c[0] + c[2]) >> 1, my = (c[1] + c[3]) >> 1;
            float own = 0.0f;
            if (w.split[static_cast<size_t>(k)])
                own = kMustSplit;
            else if (w.bits[static_cast<size_t>(k)] & kOnBorder)
                own = w.top[static_cast<size_t>(my) * size + mx];
            spread(w.bottom, k, own);
        }
        for (const bool top : {true, false}) {
            const std::vector<float>& errors = top ? w.top : w.bottom;
            const auto walk = [&](auto&& self, int ax, int ay, int bx, int by, int cx,
                                  int cy) -> void {
                const int mx = (ax + bx) >> 1, my = (ay + by) >> 1;
                if (std::abs(ax - cx) + std::abs(ay - cy) > 1 &&
                    errors[static_cast<size_t>(my) * size + mx] > tolerance) {
                    self(self, cx, cy, ax, ay, mx, my);
                    self(self, bx, by, cx, cy, mx, my);
                    return;
                }
                Emit(ox + ax, oy + ay, ox + bx, oy + by, ox + cx, oy + cy, top);
            };
            walk(walk, 0, 0, t, t, t, 0);
            walk(walk, t, t, 0, 0, 0, t);
        }
    }

    // A wall under every edge of the top that has triangles on one side only.
    void Walls(const std::vector<std::uint8_t>& onBorder, size_t topTriangles) {
        // Corner of each top vertex, to find the border ones and their bottoms.
        std::vector<std::int32_t> cornerOf(mesh.vertices.size() / 3, -1);
        for (size_t v = 0; v < topId.size(); ++v)
            if (topId[v] >= 0)
                cornerOf[static_cast<size_t>(topId[v])] = static_cast<std::int32_t>(v);
        std::unordered_map<std::uint64_t, std::int32_t> open;
        const auto key = [](std::uint32_t a, std::uint32_t b) {
            return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
        };
        std::vector<std::uint32_t> order;
        for (size_t t = 0; t < topTriangles; t += 3) {
            const std::uint32_t* tri = &mesh.triangles[t];
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t a = tri[e], b = tri[(e + 1) % 3];
                if (!onBorder[static_cast<size_t>(cornerOf[a])] ||
                    !onBorder[static_cast<size_t>(cornerOf[b])])
                    continue;
                auto found = open.find(key(a, b));
                if (found == open.end()) {
                    open.emplace(key(a, b), static_cast<std::int32_t>(order.size()));
                    order.push_back(a);
                    order.push_back(b);
                } else {
                    found->second = -1;
                }
            }
        }
        for (size_t k = 0; k < order.size(); k += 2) {
            const std::uint32_t a = order[k], b = order[k + 1];
            const auto found = open.find(key(a, b));
            if (found == open.end() || found->second != static_cast<std::int32_t>(k))
                continue;
            const size_t ca = static_cast<size_t>(cornerOf[a]),
                         cb = static_cast<size_t>(cornerOf[b]);
            const std::uint32_t a2 =
                Vertex(bottomId, static_cast<int>(ca % nx), static_cast<int>(ca / nx), false);
            const std::uint32_t b2 =
                Vertex(bottomId, static_cast<int>(cb % nx), static_cast<int>(cb / nx), false);
            mesh.triangles.insert(mesh.triangles.end(), {b, a, a2, b, a2, b2});
        }
    }
};

} // namespace

double CornerHeight(const StockHeights& in, int i, int j) {
    double sum = 0.0;
    int n = 0;
    for (int y = j - 1; y <= j; ++y)
        for (int x = i - 1; x <= i; ++x) {
            if (x < 0 || y < 0 || x >= in.pixelsX || y >= in.pixelsY)
                continue;
            const double z = in.z[static_cast<size_t>(y) * in.pixelsX + x];
            sum += std::isfinite(z) ? std::max(z, in.bottom) : in.bottom;
            ++n;
        }
    return n ? sum / n : in.bottom;
}

StockMesh MeshStock(const StockHeights& heights, double tolerance, size_t* pinchedCorners) {
    Mesher m(heights);
    if (pinchedCorners)
        *pinchedCorners = 0;
    if (!heights.z || heights.pixelsX <= 0 || heights.pixelsY <= 0 ||
        !(heights.xMax > heights.xMin) || !(heights.yMax > heights.yMin))
        return m.mesh;
    m.Corners(std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0);
    int side = 2;
    while (side < kMaxTile && (side < m.nx - 1 || side < m.ny - 1))
        side *= 2;
    const Hierarchy hierarchy(side);
    std::vector<std::uint8_t> onBorder;
    const size_t pinched = m.RemovePinches(hierarchy, onBorder);
    if (pinchedCorners)
        *pinchedCorners = pinched;
    m.topId.assign(m.height.size(), -1);
    m.bottomId.assign(m.height.size(), -1);
    TileScratch scratch;
    const double limit = std::isfinite(tolerance) ? tolerance : 0.0;
    for (int oy = 0; oy < m.ny - 1; oy += side)
        for (int ox = 0; ox < m.nx - 1; ox += side)
            m.Tile(hierarchy, ox, oy, limit, onBorder, scratch);
    const size_t top = m.mesh.triangles.size();
    m.mesh.triangles.insert(m.mesh.triangles.end(), m.bottom.begin(), m.bottom.end());
    m.bottom = std::vector<std::uint32_t>();
    m.Walls(onBorder, top);
    return std::move(m.mesh);
}

double MeshVolume(const StockMesh& mesh) {
    long double sum = 0.0L;
    const std::vector<double>& v = mesh.vertices;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const double* a = &v[mesh.triangles[t] * 3ull];
        const double* b = &v[mesh.triangles[t + 1] * 3ull];
        const double* c = &v[mesh.triangles[t + 2] * 3ull];
        sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return static_cast<double>(sum / 6.0L);
}

size_t BadEdges(const StockMesh& mesh) {
    // Per undirected edge: uses in each direction.
    std::unordered_map<std::uint64_t, std::pair<int, int>> uses;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = mesh.triangles[t + e], b = mesh.triangles[t + (e + 1) % 3];
            const std::uint64_t k =
                (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            auto& u = uses[k];
            (a < b ? u.first : u.second)++;
        }
    size_t bad = 0;
    for (const auto& [k, u] : uses)
        if (u.first != 1 || u.second != 1)
            ++bad;
    return bad;
}
