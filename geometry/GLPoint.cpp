/*
 * Double-precision point operations: length and normalisation over x, y and z, turns in the plane
 * or about an axis, and outlineVertex, which turns and scales one contour point.
 */
#include "geometry/GLPoint.h"

#include <cmath>
#include <stdexcept>

double GLPoint::length() const {
    double sum = x_ * x_ + y_ * y_ + z_ * z_;
    if (sum < 0.0)
        return 0.0;
    return std::sqrt(sum);
}

void GLPoint::normalize() {
    if (std::fabs(x_) < geomEpsilon)
        x_ = 0.0;
    if (std::fabs(y_) < geomEpsilon)
        y_ = 0.0;
    if (std::fabs(z_) < geomEpsilon)
        z_ = 0.0;
    double len = length();
    // (3, 4, 1e-8) has z snapped to 0 and length 5, giving (0.6, 0.8, 0).
    if (len > geomEpsilon) {
        x_ /= len;
        y_ /= len;
        z_ /= len;
    } else {
        // Also taken when len is not a number.
        x_ = 0.0;
        y_ = 0.0;
        z_ = -1.0;
    }
}

void GLPoint::rotateInPlane(double angleDeg, const GLPoint& centre) {
    double r = degToRad(angleDeg);
    double dx = x_ - centre.x_;
    double dy = y_ - centre.y_;
    x_ = std::cos(r) * dx - std::sin(r) * dy + centre.x_;
    y_ = std::sin(r) * dx + std::cos(r) * dy + centre.y_;
}

void GLPoint::rotateAboutAxis(double angleDeg, const GLPoint& axis) {
    // The turn goes through float quaternion math, so the result carries float rounding; only the
    // upper 3 x 3 block of the matrix is used.
    unitquaternion q(static_cast<float>(degToRad(angleDeg)), axis.toVec3());
    matrix44 m;
    q.rotationMatrix(m);
    const double old[3] = {x_, y_, z_};
    double out[3];
    for (int r = 0; r < 3; ++r) {
        out[r] = 0.0;
        for (int c = 0; c < 3; ++c)
            out[r] += static_cast<double>(m.at(r, c)) * old[c];
    }
    x_ = out[0];
    y_ = out[1];
    z_ = out[2];
}

GLPoint outlineVertex(const Polydata& outline, int i, double angleRad, double scale) {
    const int n = static_cast<int>(outline.size());
    if (i >= n)
        i -= n;
    // With n = 4, i = 5 becomes 1 and i = 8 becomes 4, which throws; an empty outline throws for
    // every i.
    if (i < 0 || i >= n)
        throw std::out_of_range("outlineVertex: index outside the outline");
    GLPoint p = outline[static_cast<size_t>(i)];
    p.rotateInPlane(radToDeg(angleRad), GLPoint());
    double phi = std::atan2(p.y(), p.x());
    double dist = p.length() * scale;
    // The scaled distance includes z, and z itself is kept: (3, 0, 4) with scale 1 becomes (5, 0,
    // 4).
    return GLPoint(std::cos(phi) * dist, std::sin(phi) * dist, p.z(), 0.0);
}
