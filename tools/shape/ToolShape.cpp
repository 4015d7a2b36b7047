#include "ToolShape.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRoundStep = 0.15707963267948966;
constexpr double kFullTurn = 6.283185307179586;

struct Shape {
    bool spin; // twisted profile, or plain circle
    double D, t, L, f, r;
};

void emptyMesh(C3dObject& obj) {
    obj.triangleIndices.clear();
    obj.vertices.clear();
}

void appendRing(C3dObject& obj, const Polydata& outline, double z, double width, bool twist) {
    const double pitch = g_bMetric ? 25.4 : 1.0;
    const double angle = twist ? z / pitch * 2.0 * kPi : 0.0;
    const int n = static_cast<int>(outline.size());
    for (int j = 0; j < n; ++j) {
        GLPoint p = outlineVertex(outline, j, angle, width);
        p.z() = z;
        obj.vertices.push_back(p);
    }
}

// Joins the ring starting at a to the ring starting at b, both of n points.
void appendBand(C3dObject& obj, int a, int b, int n) {
    for (int j = 0; j < n; ++j) {
        const int k = (j + 1) % n;
        obj.triangleIndices.insert(obj.triangleIndices.end(), {a + j, b + j, a + k});
        obj.triangleIndices.insert(obj.triangleIndices.end(), {a + k, b + j, b + k});
    }
}

bool buildToolSolid(C3dObject& obj, const Shape& s) {
    emptyMesh(obj);
    Polydata& outline = obj.Contour(0);
    if (!s.spin) {
        outline.clear();
        for (double a = 0.0; a < kFullTurn; a += kRoundStep)
            outline.push_back(GLPoint(0.5 * std::cos(a), 0.5 * std::sin(a), 0.0, 0.0));
    }
    if (outline.empty())
        return false;
    obj.direction = s.spin ? GLPoint(0, 0, 1, 0) : GLPoint(0, 0, -1, 0);
    const int n = static_cast<int>(outline.size());
    if (n < 3 || n > maxToolProfilePoints)
        return false;

    // The rings wind the same way as the tip face: a counter-clockwise profile
    // is turned round once and kept so.
    if (IsCounterClockwise(outline))
        std::reverse(outline.begin(), outline.end());

    const ToolRingStack stack = BuildToolRings(s.D, s.t, s.L, s.f, s.r, s.spin ? 0.01 : 0.001);
    const double w0 = stack.tipWidth;

    // The tip face.
    const double scale = static_cast<float>(w0);
    Polydata tip;
    tip.reserve(outline.size());
    for (const GLPoint& p : outline)
        tip.push_back(GLPoint(p.x() * scale, p.y() * scale, p.z() * scale, 0.0));
    OutlineTessellator tess;
    if (!tess.Tessellate(tip)) {
        emptyMesh(obj);
        return false;
    }
    for (const auto& rec : tess.Vertices())
        obj.vertices.push_back(GLPoint(rec.x, rec.y, rec.z, 0.0));
    obj.triangleIndices = tess.Triangles();
    const int ncap = static_cast<int>(obj.vertices.size());

    // The rings: the rounded corner, then the flutes up to the flute length.
    for (const ToolRing& ring : stack.rings)
        appendRing(obj, outline, ring.z, ring.width, s.spin);

    // The bands: tip outline to ring 1, then ring to ring upwards. Each check
    // looks at the stride of the band just built; the topmost ring stays
    // unjoined once there are two rings or more.
    const int total = static_cast<int>(obj.vertices.size());
    int lower = 0;
    int upper = ncap;
    int stride = ncap;
    while (upper + n <= total) {
        appendBand(obj, lower, upper, n);
        if (total - (upper + stride) < 2 * stride)
            break;
        lower = upper;
        upper += n;
        stride = n;
    }

    obj.materialIndex = 10;
    obj.direction = s.spin ? GLPoint(0, -0.7, -0.3, 0) : GLPoint(0, 0, -1, 0);
    return true;
}

} // namespace

bool BuildSpinToolSolid(C3dObject& obj, double D, double t, double L, double f, double r) {
    return buildToolSolid(obj, Shape{true, D, t, L, f, r});
}

void BuildRoundToolSolid(C3dObject& obj, CToolClass tool) {
    buildToolSolid(obj, Shape{false, tool.diameter, tool.taper, tool.fluteLength, tool.bottomFlat,
                              tool.bottomRad});
}
