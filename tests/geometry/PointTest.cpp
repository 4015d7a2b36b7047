#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "geometry/GLPoint.h"

namespace {

void expectPoint(const GLPoint& p, double x, double y, double z, double a, double tol = 1e-12) {
    EXPECT_NEAR(p.x(), x, tol);
    EXPECT_NEAR(p.y(), y, tol);
    EXPECT_NEAR(p.z(), z, tol);
    EXPECT_NEAR(p.a(), a, tol);
}

struct NormalizeCase {
    GLPoint in;
    GLPoint out;
};

TEST(GLPointNormalize, SnapsSmallComponentsAndTurnsNullDownward) {
    const NormalizeCase cases[] = {
        {{3, 4, 0, 7}, {0.6, 0.8, 0, 7}},
        // x is below the tolerance and snapped before the length is taken.
        {{0.5e-7, 2, 0, 1}, {0, 1, 0, 1}},
        // A null direction becomes the downward tool direction; a stays.
        {{1e-8, -1e-8, 0, 5}, {0, 0, -1, 5}},
        {{0, 0, 0, 0}, {0, 0, -1, 0}},
        {{0, 0, -2, 0}, {0, 0, -1, 0}},
        // Not a number also becomes the downward direction.
        {{std::nan(""), 1, 0, 2}, {0, 0, -1, 2}},
    };
    for (const auto& c : cases) {
        GLPoint p = c.in;
        p.normalize();
        SCOPED_TRACE(testing::Message() << c.in.x() << "," << c.in.y() << "," << c.in.z());
        expectPoint(p, c.out.x(), c.out.y(), c.out.z(), c.out.a());
    }
    // The snap is exact: no rounding residue survives in the snapped component.
    GLPoint p(0.5e-7, 2, 0, 1);
    p.normalize();
    EXPECT_EQ(p.x(), 0.0);
    EXPECT_EQ(p.y(), 1.0);
}

TEST(GLPointNormalize, LengthEqualToToleranceCountsAsNull) {
    // Components just at the tolerance are kept, but a length equal to it
    // still counts as zero.
    GLPoint p(static_cast<double>(geomEpsilon), 0, 0, 0);
    p.normalize();
    expectPoint(p, 0, 0, -1, 0);
}

TEST(GLPointRotateInPlane, TurnsCounterClockwiseAboutCentre) {
    struct Case {
        GLPoint in;
        double deg;
        GLPoint centre;
        GLPoint out;
    } cases[] = {
        {{1, 0, 3, 4}, 90, {0, 0, 0, 0}, {0, 1, 3, 4}},
        {{2, 1, 3, 4}, 90, {1, 1, 9, 9}, {1, 2, 3, 4}},
        {{1, 0, 0, 0}, -90, {0, 0, 0, 0}, {0, -1, 0, 0}},
        {{1, 1, 0, 0}, 180, {0, 0, 0, 0}, {-1, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        GLPoint p = c.in;
        p.rotateInPlane(c.deg, c.centre);
        expectPoint(p, c.out.x(), c.out.y(), c.out.z(), c.out.a(), 1e-12);
    }
}

TEST(GLPointOutlineVertex, WrapsOnceAndScalesTheDistance) {
    Polydata outline = {{1, 0, 0, 9}, {0, 1, 0, 9}, {-1, 0, 0, 9}};
    // i = n wraps to vertex 0; a is dropped.
    GLPoint p = outlineVertex(outline, 3, 0.0, 2.0);
    expectPoint(p, 2, 0, 0, 0);
    // 2n - 1 is the last index that wraps.
    p = outlineVertex(outline, 5, 0.0, 1.0);
    expectPoint(p, -1, 0, 0, 0);
    // A quarter turn of vertex 0.
    p = outlineVertex(outline, 0, M_PI / 2, 3.0);
    expectPoint(p, 0, 3, 0, 0, 1e-12);
    // Beyond the single wrap, and below zero, the outline refuses.
    EXPECT_THROW(outlineVertex(outline, 6, 0.0, 1.0), std::out_of_range);
    EXPECT_THROW(outlineVertex(outline, -1, 0.0, 1.0), std::out_of_range);
    EXPECT_THROW(outlineVertex(Polydata(), 0, 0.0, 1.0), std::out_of_range);
}

TEST(GLPointOutlineVertex, DistanceIncludesZ) {
    Polydata outline = {{3, 0, 4, 0}};
    GLPoint p = outlineVertex(outline, 0, 0.0, 1.0);
    // The length 5 (z included) becomes the radius; z is kept.
    expectPoint(p, 5, 0, 4, 0);
}

TEST(GLPointEquality, IsExactOnAllFourComponents) {
    EXPECT_TRUE(GLPoint(0, 0, 0, 0) == GLPoint(-0.0, 0, 0, 0));
    EXPECT_FALSE(GLPoint(0, 0, 0, 0) != GLPoint(-0.0, 0, 0, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    GLPoint n(nan, 0, 0, 0);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    EXPECT_FALSE(GLPoint(1, 2, 3, 4) == GLPoint(1, 2, 3, 4.0000001));
    EXPECT_TRUE(GLPoint(1, 2, 3, 4) != GLPoint(1, 2, 3, 5));
}

TEST(GLPointArithmetic, ScalingKeepsOrDropsA) {
    GLPoint p(1, 2, 3, 4);
    GLPoint q = p * 2.0f;
    expectPoint(q, 2, 4, 6, 0);
    p *= 2.0;
    expectPoint(p, 2, 4, 6, 4);
    expectPoint(GLPoint(1, 2, 3, 4) + GLPoint(1, 1, 1, 1), 2, 3, 4, 5);
    expectPoint(GLPoint(1, 2, 3, 4) - GLPoint(1, 1, 1, 1), 0, 1, 2, 3);
    expectPoint(-GLPoint(1, 2, 3, 4), -1, -2, -3, -4);
    expectPoint(cross(GLPoint(1, 0, 0, 7), GLPoint(0, 1, 0, 7)), 0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(GLPoint(3, 4, 12, 100).length(), 13.0);
}

TEST(GLPointConversion, RoundsToFloatAndBack) {
    vec3 v = GLPoint(0.1, 2, 3, 4).toVec3();
    EXPECT_EQ(v.x(), 0.1f);
    expectPoint(GLPoint(vec3(1, 2, 3)), 1, 2, 3, 0);
}

TEST(GLPointRotateAboutAxis, TurnsByMinusTheAngle) {
    struct Case {
        GLPoint in;
        double deg;
        GLPoint axis;
        GLPoint out;
    } cases[] = {
        {{1, 0, 0, 5}, 90, {0, 0, 1, 0}, {0, -1, 0, 5}},
        {{0, 1, 0, 0}, 90, {1, 0, 0, 0}, {0, 0, -1, 0}},
        // The axis need not be of unit length.
        {{0, 0, 1, 2}, 90, {0, 3, 0, 0}, {-1, 0, 0, 2}},
        {{1, 2, 3, 0}, 0, {1, 0, 0, 0}, {1, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        GLPoint p = c.in;
        p.rotateAboutAxis(c.deg, c.axis);
        expectPoint(p, c.out.x(), c.out.y(), c.out.z(), c.out.a(), 1e-6);
    }
}

TEST(GLBoxTest, DefaultIsZero) {
    GLBox b;
    EXPECT_EQ(b.min, GLPoint());
    EXPECT_EQ(b.max, GLPoint());
}

} // namespace
