// Single-precision vector, matrix and quaternion types of the rotation math.
//
// These are what the view rotation, the presets and the solids' alignment are
// computed with, and their matrices go to OpenGL unchanged (column-major). No
// OpenGL header is needed here: the one GL call lives in the GL layer.
#pragma once

#include <cassert>
#include <cmath>

// One tolerance for every zero test of the geometry: a magnitude counts as zero
// when it is below it, never when it equals it.
inline constexpr float geomEpsilon = 1e-7f;

// ---- scalar functions -------------------------------------------------------

inline constexpr double geomPi = 3.141592653589793;

inline double degToRad(double x) {
    return x / 180.0 * geomPi;
}
inline float degToRadF(float x) {
    return static_cast<float>(x * 0.01745329251994);
}
inline double radToDeg(double x) {
    return x * 180.0 / geomPi;
}

// lo is applied first, so hi wins when lo > hi.
inline void clampValue(float& x, float lo, float hi) {
    if (lo > x)
        x = lo;
    if (hi < x)
        x = hi;
}

// Single-precision elementary functions: the argument is widened, the library
// function applied in double and the result rounded to float.
inline float sqrtF(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float fabsF(float x) {
    return static_cast<float>(std::fabs(static_cast<double>(x)));
}
inline float sinF(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float cosF(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float asinF(float x) {
    return static_cast<float>(std::asin(static_cast<double>(x)));
}
inline float acosF(float x) {
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

// ---- vec3 -------------------------------------------------------------------

class vec3 {
public:
    constexpr vec3() = default;
    constexpr vec3(float x, float y, float z) : x_(x), y_(y), z_(z) {}

    float& x() { return x_; }
    float& y() { return y_; }
    float& z() { return z_; }
    constexpr float x() const { return x_; }
    constexpr float y() const { return y_; }
    constexpr float z() const { return z_; }

    float lengthSquared() const { return x_ * x_ + y_ * y_ + z_ * z_; }
    float length() const { return sqrtF(lengthSquared()); }

    // Callers never divide by a factor this small: vectors that could be null
    // pass through defaultIfNull or a length test first.
    vec3& operator/=(float fact) {
        assert(fabsF(fact) >= geomEpsilon && "fabs(fact) >= epsilon");
        x_ /= fact;
        y_ /= fact;
        z_ /= fact;
        return *this;
    }
    vec3& operator+=(const vec3& b) {
        x_ += b.x_;
        y_ += b.y_;
        z_ += b.z_;
        return *this;
    }
    vec3& operator-=(const vec3& b) {
        x_ -= b.x_;
        y_ -= b.y_;
        z_ -= b.z_;
        return *this;
    }
    vec3& operator*=(float f) {
        x_ *= f;
        y_ *= f;
        z_ *= f;
        return *this;
    }

    // Divides by the length and returns it.
    float normalize() {
        float len = length();
        *this /= len;
        return len;
    }
    // A copy divided by the length, without the zero check.
    vec3 normalized() const {
        float len = length();
        return vec3(x_ / len, y_ / len, z_ / len);
    }
    // A vector whose three components are all below the tolerance becomes fallback.
    void defaultIfNull(const vec3& fallback) {
        if (fabsF(x_) >= geomEpsilon)
            return;
        if (fabsF(y_) >= geomEpsilon)
            return;
        if (fabsF(z_) >= geomEpsilon)
            return;
        *this = fallback;
    }

private:
    float x_ = 0.0f;
    float y_ = 0.0f;
    float z_ = 0.0f;
};

inline float dot(const vec3& a, const vec3& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}
inline vec3 cross(const vec3& a, const vec3& b) {
    return vec3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                a.x() * b.y() - a.y() * b.x());
}
inline vec3 operator+(const vec3& a, const vec3& b) {
    return vec3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}
inline vec3 operator-(const vec3& a, const vec3& b) {
    return vec3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}
inline vec3 operator-(const vec3& a) {
    return vec3(-a.x(), -a.y(), -a.z());
}
inline vec3 operator*(float s, const vec3& a) {
    return vec3(s * a.x(), s * a.y(), s * a.z());
}
inline vec3 operator*(const vec3& a, float s) {
    return vec3(a.x() * s, a.y() * s, a.z() * s);
}

inline constexpr vec3 xAxis(1.0f, 0.0f, 0.0f);
inline constexpr vec3 yAxis(0.0f, 1.0f, 0.0f);
inline constexpr vec3 zAxis(0.0f, 0.0f, 1.0f);

// ---- matrix44 ---------------------------------------------------------------

// Sixteen floats; element (row, col) lives at col * 4 + row, the order OpenGL's
// matrix calls take. Default construction leaves the elements undefined.
class matrix44 {
public:
    matrix44() = default;
    explicit matrix44(const float (&src)[16]) { assign(src); }

    matrix44& operator=(const float (&src)[16]) {
        assign(src);
        return *this;
    }

    void setIdentity() {
        for (int i = 0; i < 16; ++i)
            m_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    float& at(int row, int col) {
        assert(row >= 0 && row <= 3 && "row>=0 && row<=3");
        assert(col >= 0 && col <= 3 && "col>=0 && col<=3");
        return m_[col * 4 + row];
    }
    float at(int row, int col) const {
        assert(row >= 0 && row <= 3 && "row>=0 && row<=3");
        assert(col >= 0 && col <= 3 && "col>=0 && col<=3");
        return m_[col * 4 + row];
    }

    // The sixteen floats in column-major order, for glMultMatrixf / glLoadMatrixf.
    const float* data() const { return m_; }
    float* data() { return m_; }

private:
    void assign(const float (&src)[16]) {
        for (int i = 0; i < 16; ++i)
            m_[i] = src[i];
    }
    float m_[16];
};

// ---- quaternions ------------------------------------------------------------

class quaternion {
public:
    float s = 0.0f;
    vec3 v;

    quaternion() = default;
    quaternion(float s_, const vec3& v_) : s(s_), v(v_) {}
    quaternion(float s_, float x_, float y_, float z_) : s(s_), v(x_, y_, z_) {}
    quaternion(const quaternion&) = default;
    // Assignment copies s and v only; the target keeps its own kind.
    quaternion& operator=(const quaternion&) = default;
    virtual ~quaternion() = default;

    float& x() { return v.x(); }
    float& y() { return v.y(); }
    float& z() { return v.z(); }
    float x() const { return v.x(); }
    float y() const { return v.y(); }
    float z() const { return v.z(); }

    float norm() const { return s * s + dot(v, v); }
    float magnitude() const { return sqrtF(norm()); }

    // Divides by the magnitude and returns it; a magnitude that is not a number
    // leaves the quaternion alone and returns 0.
    float normalize();

    // Hamilton product with this quaternion on the left.
    quaternion& operator*=(const quaternion& b);

    // Fills all sixteen elements; a non-unit quaternion yields the rotation of
    // its normalised form. The matrix turns geometry by the inverse rotation.
    virtual matrix44& rotationMatrix(matrix44& out) const;
};

quaternion operator*(const quaternion& a, const quaternion& b);

class unitquaternion : public quaternion {
public:
    unitquaternion() : quaternion(1.0f, 0.0f, 0.0f, 0.0f) {}
    // The axis must not be null.
    unitquaternion(float angle, const vec3& axis);
    // Copy, then normalise.
    unitquaternion(const quaternion& q) : quaternion(q) { normalize(); }
    unitquaternion(const unitquaternion&) = default;
    // Assignment copies the values without renormalising.
    unitquaternion& operator=(const unitquaternion&) = default;
    unitquaternion& operator=(const quaternion& q) {
        quaternion::operator=(q);
        return *this;
    }

    float x() const { return v.x(); }
    float y() const { return v.y(); }
    float z() const { return v.z(); }
    vec3 vectorPart() const { return v; }

    matrix44& rotationMatrix(matrix44& out) const override;
};

// The orientation turned by ax, then ay, then az degrees about the X, Y and Z
// axes: (qx * qy) * qz, normalised.
unitquaternion orientationFromAngles(float axDeg, float ayDeg, float azDeg);
