// Double-precision points of the job, the stock and the models, and the box
// that pairs two of them.
#pragma once

#include <type_traits>
#include <vector>

#include "geometry/3dmath.h"

// x, y, z and a, the rotary A axis of a machine position. For directions,
// offsets and normals a is 0 or carried along.
class GLPoint {
public:
    constexpr GLPoint() = default;
    constexpr GLPoint(double x, double y, double z, double a = 0.0) : x_(x), y_(y), z_(z), a_(a) {}
    constexpr explicit GLPoint(const vec3& v) : x_(v.x()), y_(v.y()), z_(v.z()) {}

    double& x() { return x_; }
    double& y() { return y_; }
    double& z() { return z_; }
    double& a() { return a_; }
    constexpr double x() const { return x_; }
    constexpr double y() const { return y_; }
    constexpr double z() const { return z_; }
    constexpr double a() const { return a_; }

    // (x, y, z) rounded to float.
    vec3 toVec3() const {
        return vec3(static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(z_));
    }
    explicit operator vec3() const { return toVec3(); }

    // Exact comparison of all four components: -0 equals 0, NaN equals nothing.
    bool operator==(const GLPoint& q) const {
        return x_ == q.x_ && y_ == q.y_ && z_ == q.z_ && a_ == q.a_;
    }
    bool operator!=(const GLPoint& q) const { return !(*this == q); }

    GLPoint operator+(const GLPoint& q) const {
        return GLPoint(x_ + q.x_, y_ + q.y_, z_ + q.z_, a_ + q.a_);
    }
    GLPoint operator-(const GLPoint& q) const {
        return GLPoint(x_ - q.x_, y_ - q.y_, z_ - q.z_, a_ - q.a_);
    }
    GLPoint operator-() const { return GLPoint(-x_, -y_, -z_, -a_); }

    // Scales x, y and z; a is kept.
    GLPoint& operator*=(double s) {
        x_ *= s;
        y_ *= s;
        z_ *= s;
        return *this;
    }
    // A scaled copy as a direction: a becomes 0.
    GLPoint operator*(float s) const { return GLPoint(x_ * s, y_ * s, z_ * s, 0.0); }

    // Length over x, y and z (a ignored).
    double length() const;

    // Components below the tolerance are snapped to 0, then x, y, z are divided
    // by the length; a null (or invalid) direction becomes (0, 0, -1), the
    // downward tool direction. a is never touched.
    void normalize();

    // Turns x and y about centre by angleDeg, counter-clockwise seen from +Z.
    void rotateInPlane(double angleDeg, const GLPoint& centre);

    // Turns x, y, z with the rotation matrix of the unit quaternion of angleDeg
    // about axis: a turn by minus angleDeg in the right-hand sense, so
    // (1, 0, 0) about (0, 0, 1) by 90 becomes (0, -1, 0). a is kept.
    void rotateAboutAxis(double angleDeg, const GLPoint& axis);

private:
    double x_ = 0.0;
    double y_ = 0.0;
    double z_ = 0.0;
    double a_ = 0.0;
};

// Arrays of points are copied bitwise.
static_assert(std::is_trivially_copyable_v<GLPoint>);

inline GLPoint cross(const GLPoint& p, const GLPoint& q) {
    return GLPoint(p.y() * q.z() - p.z() * q.y(), p.z() * q.x() - p.x() * q.z(),
                   p.x() * q.y() - p.y() * q.x(), 0.0);
}

class GLBox {
public:
    GLPoint min;
    GLPoint max;

    constexpr GLBox() = default;
    constexpr GLBox(const GLPoint& lo, const GLPoint& hi) : min(lo), max(hi) {}
};

// One contour of a closed outline.
using Polydata = std::vector<GLPoint>;

// Vertex i of a closed outline (one wrap: i may run up to 2n - 1), turned by
// angleRad about the origin and pushed out from the Z axis so that its distance
// from the origin (z included) is scaled by scale; a is 0. An index beyond that
// range throws std::out_of_range.
GLPoint outlineVertex(const Polydata& outline, int i, double angleRad, double scale);
