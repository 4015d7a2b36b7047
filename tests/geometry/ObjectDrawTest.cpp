// Drawing a C3dObject in a real (off-screen) OpenGL context. Feedback mode
// reports every triangle that reaches the rasteriser with its window
// coordinates, which an orthographic view of [-10, 10]^3 maps back to model
// coordinates.
#include "tests/support/EglTestContext.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/3dObject.h"
#include "geometry/BallController.h"

namespace {

// Width and height in pixels of the off-screen surface, also used to turn feedback window
// coordinates back into model units.
constexpr int kSize = 64;
// Half the side of the orthographic cube, so one pixel spans 20 / 64 = 0.3125 model units.
constexpr double kHalf = 10.0;

// The first three vertices of one feedback polygon.
struct Tri {
    GLPoint p[3];
};

class ObjectDraw : public testing::Test {
protected:
    void SetUp() override {
        // Stops the test at once when no context could be made, before any GL call.
        ASSERT_TRUE(gl.ok()) << gl.error();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The cube [-10, 10] on each axis fills the viewport and depth range, so with the identity
        // model view window coordinates map back linearly.
        glOrtho(-kHalf, kHalf, -kHalf, kHalf, -kHalf, kHalf);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Triangles of either winding must reach feedback, such as the clockwise one in the normal
        // cases.
        glDisable(GL_CULL_FACE);
    }

    // Runs draw in feedback mode and returns the triangles it emitted, in model
    // coordinates of the identity view.
    template <class F> std::vector<Tri> capture(F draw) {
        // Each triangle takes 11 floats (token, count, three vertices of three), so 65536 floats
        // hold several thousand.
        std::vector<GLfloat> buf(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of values written, negative when the buffer
        // overflowed.
        GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "feedback buffer overflow";
        std::vector<Tri> tris;
        for (GLint i = 0; i < n;) {
            // Feedback stores its tokens as floats, so they are cast back before comparing.
            GLint token = static_cast<GLint>(buf[static_cast<size_t>(i++)]);
            if (token == GL_POLYGON_TOKEN) {
                GLint count = static_cast<GLint>(buf[static_cast<size_t>(i++)]);
                EXPECT_EQ(count, 3);
                Tri t;
                for (GLint k = 0; k < count; ++k) {
                    const GLfloat* v = &buf[static_cast<size_t>(i)];
                    // Only three vertices fit in a Tri; the count was checked to be 3 above, but
                    // the index still skips every vertex.
                    if (k < 3)
                        t.p[k] =
                            GLPoint(v[0] / kSize * 2 * kHalf - kHalf,
                                    v[1] / kSize * 2 * kHalf - kHalf, -(2.0 * v[2] - 1.0) * kHalf);
                    // Window x in [0, 64] becomes v / 64 * 20 - 10 (x = 32 gives 0); depth 0 is z
                    // = 10 and depth 1 is z = -10, so depth 0.25 gives -(0.5 - 1) * 10 = 5.
                    i += 3;
                }
                tris.push_back(t);
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                // A pass-through token carries one value.
                i += 1;
            } else {
                // Points, lines and other tokens are not expected from these draws; parsing stops
                // since their lengths differ.
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return tris;
    }

    static void expectNear(const GLPoint& p, double x, double y, double z) {
        // A hundredth of a pixel plus 1e-3: 20 / 64 * 0.01 + 0.001 = 0.004125 model units.
        const double tol = 2 * kHalf / kSize * 0.01 + 1e-3;
        EXPECT_NEAR(p.x(), x, tol);
        EXPECT_NEAR(p.y(), y, tol);
        EXPECT_NEAR(p.z(), z, tol);
    }

    // Built before SetUp runs, so the context exists for every test of the fixture.
    EglTestContext gl{kSize, kSize};
};

// A triangle in the XY plane, a second one at z = 1 and a spare point.
std::vector<GLPoint> sevenPoints() {
    // Seven vertices: two whole triangles and one left over.
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 5, 5}};
}

TEST_F(ObjectDraw, ConsecutiveVerticesMakeTrianglesAndTheSpareIsIgnored) {
    C3dObject obj;
    obj.vertices = sevenPoints();
    // Draw compiles a display list, which the checks below find afterwards.
    auto tris = capture([&] { obj.Draw(); });
    ASSERT_EQ(tris.size(), 2u);
    expectNear(tris[0].p[1], 1, 0, 0);
    expectNear(tris[1].p[0], 0, 0, 1);
    ASSERT_NE(obj.displayList, 0u);
    EXPECT_TRUE(glIsList(obj.displayList));
    // The compiled list holds the same two triangles.
    auto replay = capture([&] { glCallList(obj.displayList); });
    EXPECT_EQ(replay.size(), 2u);
    // Frees the list name before the context goes with the fixture.
    obj.DeleteDisplayList();
}

TEST_F(ObjectDraw, IndexTriplesOutsideTheVerticesAreSkipped) {
    C3dObject obj;
    for (int i = 0; i < 10; ++i)
        obj.vertices.push_back(GLPoint(i * 0.5, (i % 3) * 0.7, 0));
    // Triples (0, 1, 99) and (-1, 2, 3) name vertices outside 0..9 and are dropped; (1, 2, 3), (4,
    // 5, 6) and (7, 8, 9) are drawn, hence three triangles starting at vertex 1 and ending at
    // vertex 9.
    obj.triangleIndices = {0, 1, 99, 1, 2, 3, 4, 5, 6, -1, 2, 3, 7, 8, 9};
    auto tris = capture([&] { obj.DrawSolid(true); });
    ASSERT_EQ(tris.size(), 3u);
    expectNear(tris[0].p[0], obj.vertices[1].x(), obj.vertices[1].y(), 0);
    expectNear(tris[2].p[2], obj.vertices[9].x(), obj.vertices[9].y(), 0);
    EXPECT_EQ(obj.displayList, 0u); // immediate drawing compiles nothing
}

TEST_F(ObjectDraw, ShortFinalIndexGroupIsIgnored) {
    C3dObject obj;
    obj.vertices = sevenPoints();
    // One whole triple and two spare indices give one triangle.
    obj.triangleIndices = {0, 1, 2, 3, 4};
    EXPECT_EQ(capture([&] { obj.DrawSolid(true); }).size(), 1u);
}

TEST_F(ObjectDraw, DirectionTurnsTheModelsMinusZ) {
    struct Case {
        GLPoint direction;
        GLPoint normalised;
        GLPoint image; // where the model point (1, 0, -2) lands
    } cases[] = {
        {{0, 0, -1, 0}, {0, 0, -1, 0}, {1, 0, -2}},
        {{0, 0, -2, 0}, {0, 0, -1, 0}, {1, 0, -2}},
        {{0, 0, 0, 0}, {0, 0, -1, 0}, {1, 0, -2}},
        // Half round Y: x and z change sign.
        {{0, 0, 1, 0}, {0, 0, 1, 0}, {-1, 0, 2}},
        // -Z along +X: the tip at -2 lands at x = 2.
        {{3, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 1}},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.x() << "," << c.direction.y()
                                        << "," << c.direction.z());
        C3dObject obj;
        obj.vertices = {{1, 0, -2}, {1, 0.5, -2}, {1.5, 0, -2}};
        obj.direction = c.direction;
        auto tris = capture([&] { obj.Draw(); });
        // Each case builds a new object, so its list is deleted before the object goes out of
        // scope.
        obj.DeleteDisplayList();
        // Draw writes the normalised direction back: a zero vector becomes the downward one and a
        // length 2 or 3 becomes 1.
        EXPECT_EQ(obj.direction, c.normalised);
        ASSERT_EQ(tris.size(), 1u);
        expectNear(tris[0].p[0], c.image.x(), c.image.y(), c.image.z());
    }
}

TEST_F(ObjectDraw, PositionTranslatesAndSpinTurnsCounterClockwise) {
    C3dObject obj;
    obj.vertices = {{1, 0, 0}, {1, 0.5, 0}, {1.5, 0, 0}};
    // The fourth component, 99, has no part in the translation: (1, 0, 0) turned a quarter
    // counter-clockwise is (0, 1, 0), plus (2, 3, 4) gives (2, 4, 4).
    obj.position = GLPoint(2, 3, 4, 99);
    obj.spinAngle = M_PI / 2;
    auto tris = capture([&] { obj.DrawSolid(true); });
    ASSERT_EQ(tris.size(), 1u);
    expectNear(tris[0].p[0], 2, 4, 4);
    expectNear(tris[0].p[2], 2, 4.5, 4);
}

TEST_F(ObjectDraw, ListIsCompiledOnceAndReplayedUntilDeleted) {
    C3dObject obj;
    obj.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Compiles the list from the first, one-triangle mesh.
    capture([&] { obj.Draw(); });
    const unsigned list = obj.displayList;
    ASSERT_NE(list, 0u);
    // The mesh changes, but the list is replayed as it was.
    obj.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}};
    // Draw replays the compiled list, so the six new vertices are not seen until it is deleted.
    auto tris = capture([&] { obj.Draw(); });
    EXPECT_EQ(obj.displayList, list);
    ASSERT_EQ(tris.size(), 1u);
    expectNear(tris[0].p[1], 1, 0, 0);
    // Immediate drawing shows the current mesh and leaves the list alone.
    tris = capture([&] { obj.DrawSolid(true); });
    EXPECT_EQ(tris.size(), 2u);
    EXPECT_EQ(obj.displayList, list);
    EXPECT_TRUE(glIsList(list));
    // After DeleteDisplayList the next draw compiles the new mesh.
    obj.DeleteDisplayList();
    EXPECT_EQ(obj.displayList, 0u);
    EXPECT_FALSE(glIsList(list));
    tris = capture([&] { obj.Draw(); });
    EXPECT_EQ(tris.size(), 2u);
    expectNear(tris[0].p[1], 2, 0, 0);
    obj.DeleteDisplayList();
}

TEST_F(ObjectDraw, EmptyMeshStillAppliesMaterialAndPlacement) {
    C3dObject obj;
    obj.materialIndex = 1; // Jade
    obj.position = GLPoint(1, 2, 3);
    glLoadIdentity();
    // DrawSolid leaves its placement on the model-view matrix: the translation column, entries 12
    // to 14, holds the position.
    EXPECT_TRUE(capture([&] { obj.DrawSolid(true); }).empty());
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_FLOAT_EQ(mv[12], 1.0f);
    EXPECT_FLOAT_EQ(mv[13], 2.0f);
    EXPECT_FLOAT_EQ(mv[14], 3.0f);
    GLfloat v[4];
    // The front material now holds the values for index 1 of the material table, with alpha 1.
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.135f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    EXPECT_FLOAT_EQ(v[1], 0.89f);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[2], 0.316228f);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], 12.8f);
    // Draw pushes and pops: the matrix is as it was.
    glLoadIdentity();
    // Draw, unlike DrawSolid, restores the matrix it found.
    obj.Draw();
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_FLOAT_EQ(mv[12], 0.0f);
    obj.DeleteDisplayList();
}

TEST_F(ObjectDraw, EachTriangleGetsItsFlatNormal) {
    struct Case {
        std::vector<GLPoint> tri;
        GLPoint normal;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
        {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
        {{{0, 0, 0}, {0, 0, 3}, {0, 2, 0}}, {-1, 0, 0}},
        // Degenerate: the downward direction.
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        C3dObject obj;
        obj.vertices = c.tri;
        // Primes the current normal with a value no triangle gives, so what is read after drawing
        // is the normal the draw set: for (0, 0, 3) x (0, 2, 0) = (-6, 0, 0) that is (-1, 0, 0),
        // and a zero cross product gives the downward direction.
        glNormal3f(9, 9, 9);
        capture([&] { obj.DrawSolid(true); });
        GLfloat n[4];
        glGetFloatv(GL_CURRENT_NORMAL, n);
        EXPECT_FLOAT_EQ(n[0], static_cast<float>(c.normal.x()));
        EXPECT_FLOAT_EQ(n[1], static_cast<float>(c.normal.y()));
        EXPECT_FLOAT_EQ(n[2], static_cast<float>(c.normal.z()));
    }
}

TEST_F(ObjectDraw, RendersDepthWhereTheTriangleIs) {
    // A real draw into the frame buffer: a square at z = 5 (depth 0.25) covers
    // the left half of the view only.
    C3dObject obj;
    // Two triangles covering x from -10 to 0 over the whole height.
    obj.vertices = {{-10, -10, 5}, {0, -10, 5}, {0, 10, 5},
                    {-10, -10, 5}, {0, 10, 5},  {-10, 10, 5}};
    glClearDepth(1.0);
    // Pixels the square does not cover keep the cleared depth 1.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    obj.Draw();
    // Lets the drawing finish before the depths are read back.
    glFinish();
    auto depth = gl.readDepths();
    // Row 32, column 10 is model x = 10 / 64 * 20 - 10, about -6.9, inside the square; column 50
    // is about 5.6, outside it.
    EXPECT_NEAR(depth[32 * kSize + 10], 0.25f, 1e-4f);
    EXPECT_EQ(depth[32 * kSize + 50], 1.0f);
    glDisable(GL_DEPTH_TEST);
    obj.DeleteDisplayList();
}

TEST_F(ObjectDraw, TrackballAppliesItsOrientationToTheMatrix) {
    CBallController ball;
    ball.orientation = unitquaternion(static_cast<float>(M_PI / 2), zAxis);
    glLoadIdentity();
    // A translation put first shows that the rotation is multiplied after it and leaves the
    // translation column alone.
    glTranslatef(1, 2, 3);
    ball.ApplyRotation();
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // The translation stays; the rotation is multiplied on the right.
    EXPECT_FLOAT_EQ(mv[12], 1.0f);
    EXPECT_FLOAT_EQ(mv[14], 3.0f);
    matrix44 m;
    ball.orientation.rotationMatrix(m);
    // The upper three columns of translate times rotation are the rotation itself, so they match
    // the quaternion's matrix.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(mv[i], m.data()[i], 1e-6f) << i;
    EXPECT_NEAR(mv[4], 1.0f, 1e-6f); // element (0, 1)
}

} // namespace
