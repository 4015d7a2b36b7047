// The cutter's lower envelope: how high above its tip the underside of the
// cutter is at each distance from its axis. The depth grid's CPU pass stamps
// it at every tool position, and it tells how far up the cutter reaches at a
// given radius.
//
// It is taken from the same ring stack as the cutter solid that the OpenGL
// pass draws: the tip face at height 0, then every ring the solid joins with
// bands, each band a straight slope between two rings. The round cutter's
// rings are regular 40-gons with a corner on +X; its footprint keeps that
// shape (a point is under the cutter where the 40-gon through it is no wider
// than the ring), so both passes cut the same pixels. Any other solid (a
// spun profile) is taken as the solid its rings sweep when it turns: each
// ring counts with its widest point.
#pragma once

#include <vector>

class C3dObject;
class CToolClass;

class CutterEnvelope {
public:
    // One corner of the envelope: radius from the axis and height above the
    // tip. Radii never decrease (two corners at one radius are a wall straight
    // up), heights never decrease.
    struct Point {
        double radius;
        double height;
    };

    CutterEnvelope() = default;

    // The round cutter of a tool in job units, as the cutter solid is built
    // from it (no OpenGL needed).
    static CutterEnvelope FromTool(const CToolClass& tool);
    // Any solid built as a stack of rings (the round cutter, a spun profile),
    // in its own frame: tip at z = 0, body along +Z. Only the vertices that
    // the solid's triangles use count. A regular 40-gon ring stack with a
    // corner on +X keeps its polygon footprint; anything else is revolved.
    static CutterEnvelope FromSolid(const C3dObject& solid);
    // From corners directly (radius ascending; for tests and the crash check).
    static CutterEnvelope FromPoints(std::vector<Point> points, int polygonSides = 0);

    // No cutter: nothing is cut.
    bool Empty() const { return points_.empty(); }
    // Largest distance from the axis that the cutter covers.
    double Reach() const { return points_.empty() ? 0.0 : points_.back().radius; }
    // Height of the underside above the tip at that footprint radius
    // (FootprintRadius); +infinity beyond the reach.
    double HeightAt(double radius) const;
    // Widest footprint radius whose underside is at or below height h above
    // the tip (the reach when the whole underside is); -1 when h < 0.
    double RadiusAtHeight(double h) const;
    // Distance of (dx, dy) from the axis in the footprint's own measure: the
    // ring radius that passes through that point (plain distance when round).
    double FootprintRadius(double dx, double dy) const;

    const std::vector<Point>& Points() const { return points_; }
    // 0 when round, else the sides of the regular polygon of the footprint.
    int PolygonSides() const { return polygonSides_; }

private:
    std::vector<Point> points_;
    int polygonSides_ = 0;
};

// Sides of the round cutter's rings.
inline constexpr int kRoundCutterSides = 40;
