/*
 * Computes the ring heights and widths of a tool. A corner arc comes first when the radius is
 * positive. Then flute rings follow every L/20, each widening with the taper. Widths of corner
 * rings are capped at D, but the flute rings are not.
 */
#include "ToolRings.h"

#include <algorithm>
#include <cmath>

#include "ToolClass.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The corner and the flutes are each cut into this many steps.
constexpr int kSubdivision = 20;
constexpr double kFirstCornerAngle = 0.01;

} // namespace

ToolRingStack BuildToolRings(double D, double t, double L, double f, double r, double narrowTip) {
    ToolRingStack stack;
    double w0 = f;
    if (w0 == 0.0)
        w0 = g_bMetric ? 0.05 : narrowTip;
    stack.tipWidth = w0;

    double z = 0.0;
    double width = w0;
    const double beta = kPi / 2.0 - t * kPi / 180.0;
    const double gamma = t > 0.0 ? beta : kPi / 2.0;
    if (r > 0.0) {
        for (double alpha = kFirstCornerAngle; alpha < gamma; alpha += gamma / kSubdivision) {
            width = std::min(2.0 * r * std::sin(alpha) + w0, D);
            z = r - r * std::cos(alpha);
            stack.rings.push_back({z, width});
        }
    }
    // Starts at the corner's top height. With no corner and L = 1, it steps 0.05 at a time, giving
    // about 20 rings.
    while (L > z) {
        const double dz = L / kSubdivision;
        // A flute length too small to step through ends the flutes.
        if (!(z + dz > z))
            break;
        z += dz;
        width += 2.0 * std::max(0.0, std::cos(beta) * dz / std::sin(beta));
        stack.rings.push_back({z, width});
    }
    return stack;
}

int JoinedRingCount(int rings) {
    if (rings <= 0)
        return 0;
    // A single ring is still joined. Three rings give 2.
    return std::max(1, rings - 1);
}
