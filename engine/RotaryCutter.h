// The vertical cutter as the turned stock sees it: where a ray from the
// stock's axis runs inside the cutter. The stock turns about X, so each ray
// lies in a plane x = const and leaves the axis in the direction (sin phi,
// cos phi) of (Y, Z); the cutter's solid (its underside swept straight up) is
// convex, so a ray meets it in one stretch [r0, r1] or not at all. End mills
// and ball mills are worked out in closed form; any other round cutter from
// its lower envelope by search along the ray.
#pragma once

#include "engine/CutterEnvelope.h"

class CToolClass;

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
                     double& r1) const;

private:
    Shape shape_ = Shape::None;
    double radius_ = 0.0;
    CutterEnvelope envelope_;
};
