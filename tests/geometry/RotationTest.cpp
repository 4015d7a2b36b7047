/*
 * Checks the scalar helpers, vec3, the column-major matrix44, quaternions and the trackball
 * controller, with hand-worked numbers. The quaternion tests pin down the storage layout of
 * rotation matrices, normalising construction against non-normalising assignment, and the order of
 * products. The trackball tests drive BeginDrag, Drag and EndDrag on a 400 by 200 viewport and
 * compare the orientation with a step worked out by hand, each step composed on the right of the
 * old orientation.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "geometry/3dmath.h"
#include "geometry/BallController.h"

namespace {

// A tol of 0 demands exact ones and zeros.
void expectIdentity(const matrix44& m, float tol = 1e-6f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.at(r, c), r == c ? 1.0f : 0.0f, tol) << r << "," << c;
}

// The angle of the rotation a unit quaternion stands for, in degrees.
double turnDegrees(const quaternion& q) {
    // |s| / magnitude is the cosine of half the angle, and the fabs makes q and -q, the same
    // rotation, give the same angle; the min keeps rounding above 1 out of acos. For s = 0.5: 2 *
    // acos(0.5) = 120 degrees.
    double s = std::fabs(static_cast<double>(q.s)) / static_cast<double>(q.magnitude());
    return 2.0 * std::acos(std::min(1.0, s)) * 180.0 / M_PI;
}

TEST(Scalars, ConversionsAndClamp) {
    // Exact comparisons, so the constants used inside the conversions matter to the last bit.
    EXPECT_EQ(degToRad(180.0), 3.141592653589793);
    EXPECT_EQ(degToRadF(-20.0f), static_cast<float>(-20.0f * 0.01745329251994));
    EXPECT_NEAR(degToRadF(-20.0f), -0.34906584f, 1e-7f);
    struct Case {
        float x, lo, hi, out;
    } cases[] = {{2, -1, 1, 1}, {-3, -1, 1, -1}, {0.5f, -1, 1, 0.5f}, {0, 2, 1, 1}};
    for (const auto& c : cases) {
        float x = c.x;
        clampValue(x, c.lo, c.hi);
        EXPECT_EQ(x, c.out) << c.x << " in [" << c.lo << ", " << c.hi << "]";
    }
}

TEST(Vec3, DefaultIfNullTestsEachComponentAgainstTheTolerance) {
    // Both components are below the tolerance, so the whole vector is replaced by the default.
    vec3 v(1e-8f, -1e-8f, 0);
    v.defaultIfNull(xAxis);
    EXPECT_EQ(v.x(), 1.0f);
    EXPECT_EQ(v.y(), 0.0f);
    // A component of 1e-7 is not null, so w is kept even though it is tiny.
    vec3 w(1e-7f, 0, 0);
    w.defaultIfNull(xAxis);
    EXPECT_EQ(w.x(), 1e-7f);
    vec3 z(0, 0, -1e-7f);
    z.defaultIfNull(yAxis);
    EXPECT_EQ(z.z(), -1e-7f);
}

TEST(Vec3, ProductsAndNormalize) {
    EXPECT_EQ(dot(vec3(1, 2, 3), vec3(4, 5, 6)), 32.0f);
    vec3 c = cross(xAxis, yAxis);
    EXPECT_EQ(c.z(), 1.0f);
    vec3 v(3, 0, 4);
    // normalize returns the length it divided by: |(3, 0, 4)| = 5.
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x(), 0.6f);
    EXPECT_FLOAT_EQ(vec3(0, 0, 2).normalized().z(), 1.0f);
}

TEST(Matrix44, ElementsAreColumnMajor) {
    float src[16];
    for (int i = 0; i < 16; ++i)
        src[i] = static_cast<float>(i);
    // Element (row r, column c) is stored at index c * 4 + r.
    matrix44 m(src);
    // Element (row 1, column 2) is at index 2 * 4 + 1.
    EXPECT_EQ(m.at(1, 2), 9.0f);
    EXPECT_EQ(m.data()[9], 9.0f);
    m.setIdentity();
    expectIdentity(m, 0.0f);
}

TEST(Quaternion, RotationMatrixLayout) {
    matrix44 m;
    unitquaternion(0.0f, xAxis).rotationMatrix(m);
    expectIdentity(m);

    // A quarter turn about Z: s = z = 0.7071068, (0, 1) = 1 and (1, 0) = -1.
    unitquaternion q(static_cast<float>(M_PI / 2), zAxis);
    // A quarter turn has half angle 45 degrees, so s and z are both cos 45 = sin 45.
    EXPECT_NEAR(q.s, 0.7071068f, 1e-7f);
    EXPECT_NEAR(q.z(), 0.7071068f, 1e-7f);
    q.rotationMatrix(m);
    EXPECT_NEAR(m.at(0, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m.at(1, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(m.data()[4], 1.0f, 1e-6f); // (0, 1) at index 1 * 4 + 0
    EXPECT_NEAR(m.at(2, 2), 1.0f, 1e-6f);

    // A general quaternion gives the rotation of its normalised form.
    quaternion(2.0f, 0, 0, 0).rotationMatrix(m);
    expectIdentity(m);
    // A pure z quaternion has s = cos(angle / 2) = 0, a half turn, so the (0, 0) and (1, 1)
    // entries are -1.
    quaternion(0.0f, 0, 0, 3.0f).rotationMatrix(m); // half turn about Z
    EXPECT_NEAR(m.at(0, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(m.at(1, 1), -1.0f, 1e-6f);

    // A virtual call through the base reaches the unit formula.
    unitquaternion u(static_cast<float>(M_PI / 2), zAxis);
    // s becomes about 1.414, so (0, 1) = 2 * 1.414 * 0.7071 = 2 instead of 1.
    u.s *= 2.0f; // no longer unit: the unit formula does not rescale
    const quaternion& base = u;
    base.rotationMatrix(m);
    EXPECT_NEAR(m.at(0, 1), 2.0f, 1e-5f); // 2 s z, not scaled by 2 / norm
}

TEST(Quaternion, NormalizeAndAssignment) {
    quaternion q(0, 0, 3, 4);
    EXPECT_FLOAT_EQ(q.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(q.y(), 0.6f);
    quaternion n(std::nanf(""), 1, 0, 0);
    // A NaN component gives 0 as the length and leaves x as it was.
    EXPECT_EQ(n.normalize(), 0.0f);
    EXPECT_EQ(n.x(), 1.0f);

    // Construction from a general quaternion normalises; assignment does not.
    unitquaternion a(quaternion(2, 0, 0, 0));
    // The constructor from a general quaternion normalises, 2 becomes 1; assignment below copies
    // the 2 unchanged.
    EXPECT_FLOAT_EQ(a.s, 1.0f);
    a = quaternion(2, 0, 0, 0);
    EXPECT_FLOAT_EQ(a.s, 2.0f);
}

TEST(Quaternion, ProductOrderMatters) {
    unitquaternion qx(static_cast<float>(M_PI / 2), xAxis);
    unitquaternion qy(static_cast<float>(M_PI / 2), yAxis);
    quaternion xy = qx * qy;
    quaternion yx = qy * qx;
    EXPECT_GT(std::fabs(xy.z() - yx.z()), 0.5f);
    // Hamilton product of two quarter turns: (1/2; 1/2, 1/2, 1/2).
    EXPECT_NEAR(xy.s, 0.5f, 1e-6f);
    EXPECT_NEAR(xy.x(), 0.5f, 1e-6f);
    EXPECT_NEAR(xy.y(), 0.5f, 1e-6f);
    EXPECT_NEAR(xy.z(), 0.5f, 1e-6f);
    EXPECT_NEAR(yx.z(), -0.5f, 1e-6f);
    quaternion m = qx;
    // *= multiplies on the right, as qx * qy does.
    m *= qy;
    EXPECT_NEAR(m.z(), 0.5f, 1e-6f);
}

TEST(Quaternion, OrientationFromAngles) {
    unitquaternion home = orientationFromAngles(30, -20, 0);
    unitquaternion qx(degToRadF(30), xAxis);
    unitquaternion qy(degToRadF(-20), yAxis);
    quaternion expected = qx * qy;
    EXPECT_NEAR(home.s, expected.s, 1e-6f);
    EXPECT_NEAR(home.x(), expected.x(), 1e-6f);
    EXPECT_NEAR(home.y(), expected.y(), 1e-6f);
    EXPECT_NEAR(home.z(), expected.z(), 1e-6f);
    EXPECT_NEAR(home.magnitude(), 1.0f, 1e-6f);
    // (qx * qy) * qz, not qz first.
    unitquaternion a = orientationFromAngles(90, 0, 90);
    quaternion wrong = unitquaternion(degToRadF(90), zAxis) * unitquaternion(degToRadF(90), xAxis);
    EXPECT_GT(std::fabs(a.y() - wrong.y()) + std::fabs(a.z() - wrong.z()), 0.5f);
}

class Trackball : public testing::Test {
protected:
    // The ball is centred at pixel (200, 100); x is scaled by the width, (2 * px - 400) / 400.
    void SetUp() override { ball.SetViewport(400, 200); }
    CBallController ball;
};

TEST_F(Trackball, CentreToPointThreeTurnsSixtyDegreesAboutTheVerticalAxis) {
    ball.BeginDrag(200, 100);
    EXPECT_TRUE(ball.dragging);
    // x = (2 * 260 - 400) / 400 = 0.3
    ball.Drag(260, 100);
    EXPECT_NEAR(turnDegrees(ball.orientation), 60.0, 1e-3);
    EXPECT_NEAR(ball.orientation.x(), 0.0f, 1e-6f);
    EXPECT_NEAR(ball.orientation.z(), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ball.lastX, 0.3f);
    // The front of the model (0, 0, 1) moves to the right on screen.
    matrix44 m;
    ball.orientation.rotationMatrix(m);
    // sin 60 = 0.866, so the (0, 2) entry is above 0.8.
    EXPECT_GT(m.at(0, 2), 0.8f);
}

TEST_F(Trackball, DragOutsideTheBallTurnsHalfRound) {
    ball.BeginDrag(200, 100);
    // x = (798 - 400) / 400 = 0.995 lies beyond the radius 0.6; the expected s of 0 means the two
    // ball points end up at right angles, a half turn.
    ball.Drag(399, 100);
    EXPECT_NEAR(ball.orientation.s, 0.0f, 1e-6f);
    EXPECT_NEAR(turnDegrees(ball.orientation), 180.0, 1e-3);
}

TEST_F(Trackball, NothingChangesWithoutBeginDrag) {
    // Without BeginDrag, Drag changes neither the orientation nor lastX.
    ball.Drag(260, 100);
    EXPECT_EQ(ball.orientation.s, 1.0f);
    EXPECT_EQ(ball.orientation.x(), 0.0f);
    EXPECT_EQ(ball.lastX, 0.0f);
    ball.BeginDrag(200, 100);
    // EndDrag clears dragging, so the next Drag is ignored again.
    ball.EndDrag();
    ball.Drag(260, 100);
    EXPECT_EQ(ball.orientation.s, 1.0f);
    EXPECT_FALSE(ball.dragging);
}

TEST_F(Trackball, StepsAccumulateOnTheRight) {
    ball.orientation = orientationFromAngles(30, -20, 0);
    const unitquaternion before = ball.orientation;
    ball.BeginDrag(200, 100);
    ball.Drag(200, 70); // straight up by 0.3
    // The step by hand: prev (0, 0, 0.6), cur (0, 0.3, z), rot on the right.
    vec3 prev(0, 0, 0.6f);
    vec3 cur(0, 0.3f, sqrtF(0.36f - 0.09f));
    // The step is normalised by the unitquaternion constructor and composed on the right of the
    // earlier orientation.
    quaternion step = before * unitquaternion(quaternion(dot(prev, cur), cross(cur, prev)));
    EXPECT_NEAR(ball.orientation.s, step.s, 1e-6f);
    EXPECT_NEAR(ball.orientation.x(), step.x(), 1e-6f);
    EXPECT_NEAR(ball.orientation.y(), step.y(), 1e-6f);
    EXPECT_NEAR(ball.orientation.z(), step.z(), 1e-6f);
    // A step that does not move leaves the orientation alone, even outside the ball.
    ball.BeginDrag(0, 0);
    // Pixel (0, 0) maps to the corner (-1, 1); with no movement the step is the identity,
    // whichever point it is.
    ball.Drag(0, 0);
    EXPECT_NEAR(ball.orientation.s, step.s, 1e-6f);
    EXPECT_NEAR(ball.orientation.y(), step.y(), 1e-6f);
    EXPECT_FLOAT_EQ(ball.lastX, -1.0f);
    EXPECT_FLOAT_EQ(ball.lastY, 1.0f);
    // EndDrag also sets lastX and lastY back to 0.
    ball.EndDrag();
    EXPECT_EQ(ball.lastX, 0.0f);
    EXPECT_EQ(ball.lastY, 0.0f);
}

} // namespace
