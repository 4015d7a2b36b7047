/*
 * Implements the quaternion arithmetic behind the rotation types: the Hamilton product,
 * normalisation, and conversion to a column-major matrix. The general quaternion's matrix divides
 * by its norm; the unit quaternion's assumes the norm is 1.
 */
#include "geometry/3dmath.h"

float quaternion::normalize() {
    float m = magnitude();
    if (std::isnan(m))
        return 0.0f;
    s /= m;
    v /= m;
    return m;
}

quaternion operator*(const quaternion& a, const quaternion& b) {
    return quaternion(a.s * b.s - dot(a.v, b.v), a.s * b.v + b.s * a.v + cross(a.v, b.v));
}

quaternion& quaternion::operator*=(const quaternion& b) {
    // The product goes into a temporary first, because assigning s before v would change the
    // operands when b is this quaternion.
    quaternion p = *this * b;
    s = p.s;
    v = p.v;
    return *this;
}

namespace {

// The common layout of both rotation matrices; f scales every product of two
// components (2 for a unit quaternion, 2 / norm otherwise).
void fillRotation(matrix44& m, float s, float x, float y, float z, float f) {
    m.at(0, 0) = 1.0f - f * y * y - f * z * z;
    m.at(0, 1) = f * x * y + f * s * z;
    m.at(0, 2) = f * x * z - f * s * y;
    m.at(1, 0) = f * x * y - f * s * z;
    m.at(1, 1) = 1.0f - f * x * x - f * z * z;
    m.at(1, 2) = f * y * z + f * s * x;
    m.at(2, 0) = f * x * z + f * s * y;
    m.at(2, 1) = f * y * z - f * s * x;
    m.at(2, 2) = 1.0f - f * x * x - f * y * y;
    m.at(0, 3) = m.at(1, 3) = m.at(2, 3) = 0.0f;
    m.at(3, 0) = m.at(3, 1) = m.at(3, 2) = 0.0f;
    m.at(3, 3) = 1.0f;
}

} // namespace

matrix44& quaternion::rotationMatrix(matrix44& out) const {
    float n = norm();
    // Dividing by the norm gives the matrix of the normalised form: q = (2, 0, 0, 0) has norm 4, f
    // = 0.5 and gives the identity; a zero quaternion also gives the identity.
    float f = n > 0.0f ? 2.0f / n : 0.0f;
    fillRotation(out, s, v.x(), v.y(), v.z(), f);
    return out;
}

unitquaternion::unitquaternion(float angle, const vec3& axis) {
    // The quaternion holds half the angle: a turn by pi about Z gives s = 0 and v = (0, 0, 1).
    float half = angle / 2.0f;
    s = cosF(half);
    v = sinF(half) * axis.normalized();
}

matrix44& unitquaternion::rotationMatrix(matrix44& out) const {
    fillRotation(out, s, v.x(), v.y(), v.z(), 2.0f);
    return out;
}

unitquaternion orientationFromAngles(float axDeg, float ayDeg, float azDeg) {
    unitquaternion qx(degToRadF(axDeg), xAxis);
    unitquaternion qy(degToRadF(ayDeg), yAxis);
    unitquaternion qz(degToRadF(azDeg), zAxis);
    return unitquaternion((qx * qy) * qz);
}
