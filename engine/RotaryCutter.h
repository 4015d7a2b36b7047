// The vertical cutter as the turned stock sees it: where a ray from the
// stock's axis runs inside the cutter. The stock turns about X, so each ray
// lies in a plane x = const and leaves the axis in the direction (sin phi,
// cos phi) of (Y, Z); the cutter's solid (its underside swept straight up) is
// convex, so a ray meets it in one stretch [r0, r1] or not at all. End mills
// and ball mills are worked out in closed form; any other round cutter from
// its lower envelope by search along the ray.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/CutterEnvelope.h"

class CToolClass;

// A ray's unit direction in (Y, Z) with its reciprocals (0 for a zero
// component), worked out once for all the columns it crosses.
struct RayDir {
    double s = 0.0, c = 1.0;
    double invS = 0.0, invC = 1.0;
    static RayDir Of(double s, double c) {
        return RayDir{s, c, s != 0.0 ? 1.0 / s : 0.0, c != 0.0 ? 1.0 / c : 0.0};
    }
};

// The ray's stretch inside the half-strip |Y - y| <= h, Z >= zBase (r >= 0).
inline bool RayStrip(const RayDir& d, double y, double h, double zBase, double& lo, double& hi) {
    lo = 0.0;
    hi = std::numeric_limits<double>::infinity();
    if (d.s > 0.0) {
        lo = std::max(lo, (y - h) * d.invS);
        hi = (y + h) * d.invS;
    } else if (d.s < 0.0) {
        lo = std::max(lo, (y + h) * d.invS);
        hi = (y - h) * d.invS;
    } else if (std::fabs(y) > h) {
        return false;
    }
    if (d.c > 0.0)
        lo = std::max(lo, zBase * d.invC);
    else if (d.c < 0.0)
        hi = std::min(hi, zBase * d.invC);
    else if (zBase > 0.0)
        return false;
    return lo <= hi;
}

class RotaryCutter {
public:
    enum class Shape { None, Flat, Ball, Profile };

    RotaryCutter() = default;
    static RotaryCutter Flat(double radius);
    static RotaryCutter Ball(double radius);
    // Any round cutter given by its lower envelope (radii never decrease,
    // heights never decrease, the underside convex).
    static RotaryCutter Profile(const CutterEnvelope& envelope);
    // The cutter of a tool already in the job's units: a flat end mill and a
    // ball mill in closed form, anything else by its envelope.
    static RotaryCutter FromTool(const CToolClass& jobUnitsTool);

    Shape Kind() const { return shape_; }
    // Largest distance from the cutter's axis it covers.
    double Radius() const { return radius_; }
    // Lowest height above the tip of the underside at distance rho from the axis
    // (+infinity beyond the radius).
    double HeightAt(double rho) const;

    // The stretch of the ray inside the cutter whose tip stands at (y, z) in
    // the ray's plane, dx being the plane's distance from the cutter's axis
    // along X; (s, c) is the ray's unit direction in (Y, Z). Only r >= 0
    // counts. False when the ray misses the cutter.
    bool RayInterval(double dx, double s, double c, double y, double z, double& r0,
                     double& r1) const {
        return RayInterval(dx, RayDir::Of(s, c), y, z, r0, r1);
    }
    bool RayInterval(double dx, const RayDir& d, double y, double z, double& r0, double& r1) const {
        const double h = HalfWidth(dx);
        return h >= 0.0 && RayIntervalAt(dx, h, d, y, z, r0, r1);
    }
    // Half the width of the cutter's section in the plane dx from its axis;
    // -1 when the plane misses the cutter.
    double HalfWidth(double dx) const {
        if (shape_ == Shape::None || std::fabs(dx) > radius_)
            return -1.0;
        return std::sqrt(std::max(0.0, radius_ * radius_ - dx * dx));
    }
    // RayInterval with the section's half width h (HalfWidth, at least 0)
    // worked out once for all the rays of a column.
    bool RayIntervalAt(double dx, double h, const RayDir& d, double y, double z, double& r0,
                       double& r1) const {
        if (shape_ == Shape::Flat)
            return RayStrip(d, y, h, z, r0, r1);
        return CurvedInterval(dx, h, d, y, z, r0, r1);
    }

private:
    bool CurvedInterval(double dx, double h, const RayDir& d, double y, double z, double& r0,
                        double& r1) const;

    Shape shape_ = Shape::None;
    double radius_ = 0.0;
    CutterEnvelope envelope_;
};
