#include "engine/CutterEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "geometry/3dObject.h"
#include "tools/ToolClass.h"
#include "tools/shape/ToolRings.h"

namespace {

// Rings from the tip upward (radius, height), as the solid joins them, into
// the lower envelope: a band that starts inside a wider ring below only
// counts from where it grows past it; a ring no wider than the widest below
// adds nothing.
std::vector<CutterEnvelope::Point> lowerEnvelope(const std::vector<CutterEnvelope::Point>& rings) {
    std::vector<CutterEnvelope::Point> out;
    if (rings.empty())
        return out;
    const CutterEnvelope::Point& tip = rings.front();
    if (!(std::isfinite(tip.radius) && std::isfinite(tip.height)))
        return out;
    out.push_back({0.0, tip.height});
    if (tip.radius > 0.0)
        out.push_back({tip.radius, tip.height});
    double widest = std::max(0.0, tip.radius);
    for (size_t k = 1; k < rings.size(); ++k) {
        const CutterEnvelope::Point& a = rings[k - 1];
        const CutterEnvelope::Point& b = rings[k];
        if (!(std::isfinite(b.radius) && std::isfinite(b.height)))
            break;
        if (!(b.radius > widest))
            continue;
        double start = a.height;
        if (a.radius < widest)
            start += (widest - a.radius) / (b.radius - a.radius) * (b.height - a.height);
        // A wall straight up at the widest radius so far.
        if (start > out.back().height)
            out.push_back({widest, start});
        out.push_back({b.radius, std::max(b.height, out.back().height)});
        widest = b.radius;
    }
    if (!(widest > 0.0))
        out.clear(); // a cutter of no width covers no pixel
    return out;
}

// True when every ring of the solid is the round cutter's regular 40-gon
// with a corner on +X.
bool isRoundPolygon(const std::map<double, std::vector<const GLPoint*>>& rings) {
    for (const auto& ring : rings) {
        const std::vector<const GLPoint*>& pts = ring.second;
        if (pts.size() != static_cast<size_t>(kRoundCutterSides))
            return false;
        double radius = 0.0;
        for (const GLPoint* p : pts)
            radius = std::max(radius, std::hypot(p->x(), p->y()));
        if (!(radius > 0.0))
            return false;
        const double step = 2.0 * geomPi / kRoundCutterSides;
        for (const GLPoint* p : pts) {
            if (std::fabs(std::hypot(p->x(), p->y()) - radius) > 1e-6 * radius)
                return false;
            const double angle = std::atan2(p->y(), p->x()) / step;
            if (std::fabs(angle - std::round(angle)) > 1e-6)
                return false;
        }
    }
    return true;
}

} // namespace

CutterEnvelope CutterEnvelope::FromPoints(std::vector<Point> points, int polygonSides) {
    CutterEnvelope e;
    e.points_ = lowerEnvelope(points);
    e.polygonSides_ = e.points_.empty() ? 0 : polygonSides;
    return e;
}

CutterEnvelope CutterEnvelope::FromTool(const CToolClass& tool) {
    const ToolRingStack stack = BuildToolRings(tool.diameter, tool.taper, tool.fluteLength,
                                               tool.bottomFlat, tool.bottomRad, 0.001);
    // The round outline has diameter 1: a ring of width w has radius w / 2.
    std::vector<Point> rings;
    rings.push_back({std::fabs(stack.tipWidth) / 2.0, 0.0});
    const int joined = JoinedRingCount(static_cast<int>(stack.rings.size()));
    for (int k = 0; k < joined; ++k)
        rings.push_back({std::fabs(stack.rings[static_cast<size_t>(k)].width) / 2.0,
                         stack.rings[static_cast<size_t>(k)].z});
    return FromPoints(rings, kRoundCutterSides);
}

CutterEnvelope CutterEnvelope::FromSolid(const C3dObject& solid) {
    const std::vector<GLPoint>& v = solid.vertices;
    std::vector<char> used(v.size(), 0);
    if (solid.triangleIndices.empty()) {
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            used[i] = used[i + 1] = used[i + 2] = 1;
    } else {
        for (int i : solid.triangleIndices)
            if (i >= 0 && static_cast<size_t>(i) < v.size())
                used[static_cast<size_t>(i)] = 1;
    }
    // Rings by height: the tip face's points (created ones included) lie at
    // z = 0 with the tip outline.
    std::map<double, std::vector<const GLPoint*>> rings;
    for (size_t i = 0; i < v.size(); ++i)
        if (used[i] && std::isfinite(v[i].x()) && std::isfinite(v[i].y()) &&
            std::isfinite(v[i].z()))
            rings[v[i].z()].push_back(&v[i]);
    std::vector<Point> points;
    for (const auto& ring : rings) {
        double radius = 0.0;
        for (const GLPoint* p : ring.second)
            radius = std::max(radius, std::hypot(p->x(), p->y()));
        points.push_back({radius, ring.first});
    }
    if (!points.empty() && points.front().height != 0.0) {
        // Heights are above the lowest ring.
        const double base = points.front().height;
        for (Point& p : points)
            p.height -= base;
    }
    // The tip face of the round cutter has the 40 outline points only when the
    // tessellator adds none; created points would make the tip ring look
    // irregular, so only the rings above the tip decide.
    std::map<double, std::vector<const GLPoint*>> upper = rings;
    if (!upper.empty())
        upper.erase(upper.begin());
    const bool round = !upper.empty() && isRoundPolygon(upper);
    return FromPoints(points, round ? kRoundCutterSides : 0);
}

double CutterEnvelope::HeightAt(double radius) const {
    if (points_.empty() || !(radius <= points_.back().radius))
        return std::numeric_limits<double>::infinity();
    if (radius <= points_.front().radius)
        return points_.front().height;
    auto it = std::lower_bound(points_.begin(), points_.end(), radius,
                               [](const Point& p, double r) { return p.radius < r; });
    const Point& b = *it;
    const Point& a = *(it - 1);
    return a.height + (radius - a.radius) / (b.radius - a.radius) * (b.height - a.height);
}

double CutterEnvelope::RadiusAtHeight(double h) const {
    if (points_.empty() || !(h >= points_.front().height))
        return -1.0;
    if (h >= points_.back().height)
        return points_.back().radius;
    for (size_t k = 1; k < points_.size(); ++k) {
        const Point& a = points_[k - 1];
        const Point& b = points_[k];
        if (h < b.height) {
            if (b.height == a.height)
                return a.radius;
            return a.radius + (h - a.height) / (b.height - a.height) * (b.radius - a.radius);
        }
    }
    return points_.back().radius;
}

double CutterEnvelope::FootprintRadius(double dx, double dy) const {
    if (polygonSides_ <= 0)
        return std::hypot(dx, dy);
    // The ring through (dx, dy): its side facing the point is at the
    // distance of the point's projection onto that side's normal, and a
    // ring's sides lie at cos(pi / n) of its radius.
    const double step = 2.0 * geomPi / polygonSides_;
    const double angle = std::atan2(dy, dx);
    const double side = std::floor(angle / step) * step + step / 2.0;
    const double along = dx * std::cos(side) + dy * std::sin(side);
    return along / std::cos(step / 2.0);
}
