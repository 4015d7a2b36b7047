#include "engine/RotaryCutter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/ToolClass.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The ray's stretch inside the disc of radius h about (y, z).
bool DiscInterval(double s, double c, double y, double z, double h, double& lo, double& hi) {
    const double b = s * y + c * z;
    const double disc = b * b - (y * y + z * z - h * h);
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    lo = std::max(0.0, b - root);
    hi = b + root;
    return lo <= hi;
}

} // namespace

RotaryCutter RotaryCutter::Flat(double radius) {
    RotaryCutter c;
    c.shape_ = radius > 0.0 ? Shape::Flat : Shape::None;
    c.radius_ = std::max(0.0, radius);
    return c;
}

RotaryCutter RotaryCutter::Ball(double radius) {
    RotaryCutter c;
    c.shape_ = radius > 0.0 ? Shape::Ball : Shape::None;
    c.radius_ = std::max(0.0, radius);
    return c;
}

RotaryCutter RotaryCutter::Profile(const CutterEnvelope& envelope) {
    RotaryCutter c;
    c.envelope_ = envelope;
    c.radius_ = envelope.Reach();
    c.shape_ = envelope.Empty() || !(c.radius_ > 0.0) ? Shape::None : Shape::Profile;
    return c;
}

RotaryCutter RotaryCutter::FromTool(const CToolClass& tool) {
    const double radius = tool.diameter / 2.0;
    if (!(radius > 0.0) || !std::isfinite(radius))
        return RotaryCutter();
    const bool straight = tool.taper == 0.0;
    // A tip radius within a thousandth of the cutter's is a ball.
    if (straight && std::fabs(tool.bottomRad - radius) <= 1e-3 * radius)
        return Ball(radius);
    if (straight && tool.bottomRad <= 0.0)
        return Flat(radius);
    return Profile(CutterEnvelope::FromTool(tool));
}

double RotaryCutter::HeightAt(double rho) const {
    switch (shape_) {
    case Shape::Flat:
        return rho <= radius_ ? 0.0 : kInfinity;
    case Shape::Ball:
        return rho <= radius_ ? radius_ - std::sqrt(radius_ * radius_ - rho * rho) : kInfinity;
    case Shape::Profile: {
        // Revolved: plain distance from the axis against the ring radii.
        const auto& p = envelope_.Points();
        if (rho > p.back().radius)
            return kInfinity;
        if (rho <= p.front().radius)
            return p.front().height;
        for (std::size_t k = 1; k < p.size(); ++k) {
            if (rho <= p[k].radius) {
                const double w = p[k].radius - p[k - 1].radius;
                if (!(w > 0.0))
                    return p[k - 1].height;
                return p[k - 1].height +
                       (p[k].height - p[k - 1].height) * (rho - p[k - 1].radius) / w;
            }
        }
        return p.back().height;
    }
    case Shape::None:
        break;
    }
    return kInfinity;
}

bool RotaryCutter::CurvedInterval(double dx, double h, const RayDir& d, double y, double z,
                                  double& r0, double& r1) const {
    const double s = d.s, c = d.c;
    switch (shape_) {
    case Shape::Flat:
        return RayStrip(d, y, h, z, r0, r1);
    case Shape::Ball: {
        // The sphere's section in this plane (a disc about the centre) joined
        // with the shank's section above the centre: convex, so the two
        // stretches of the ray overlap when both exist.
        const double centre = z + radius_;
        double a0, a1, b0, b1;
        const bool strip = RayStrip(d, y, h, centre, a0, a1);
        const bool disc = DiscInterval(s, c, y, centre, h, b0, b1);
        if (!strip && !disc)
            return false;
        r0 = strip ? (disc ? std::min(a0, b0) : a0) : b0;
        r1 = strip ? (disc ? std::max(a1, b1) : a1) : b1;
        return true;
    }
    case Shape::Profile: {
        double lo, hi;
        const double floor = z + HeightAt(0.0);
        if (!RayStrip(d, y, h, floor, lo, hi))
            return false;
        // How far the ray point at r is above the underside: concave in r
        // for a convex underside, so the inside is one stretch.
        auto above = [&](double r) {
            const double u = r * s - y;
            return r * c - z - HeightAt(std::sqrt(dx * dx + u * u));
        };
        if (!std::isfinite(hi)) {
            // Straight up or down the strip: the distance from the axis is fixed.
            const double lift = HeightAt(std::sqrt(dx * dx + y * y));
            lo = std::max(lo, (z + lift) / c);
            r0 = lo;
            r1 = hi;
            return c > 0.0 && std::isfinite(lift);
        }
        double a = lo, b = hi;
        for (int k = 0; k < 60 && b - a > 1e-9 * (1.0 + hi); ++k) {
            const double m1 = a + (b - a) / 3.0;
            const double m2 = b - (b - a) / 3.0;
            if (above(m1) < above(m2))
                a = m1;
            else
                b = m2;
        }
        const double peak = 0.5 * (a + b);
        if (!(above(peak) >= 0.0))
            return false;
        auto edge = [&](double inside, double outside) {
            if (above(outside) >= 0.0)
                return outside;
            for (int k = 0; k < 60; ++k) {
                const double m = 0.5 * (inside + outside);
                (above(m) >= 0.0 ? inside : outside) = m;
            }
            return inside;
        };
        r0 = edge(peak, lo);
        r1 = edge(peak, hi);
        return true;
    }
    case Shape::None:
        break;
    }
    return false;
}
