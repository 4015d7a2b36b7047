// The shipped tspin.dxf through the tool solids' own reader and spin builder.
#include "ToolProfile.h"
#ifdef KERFO_HAVE_TOOLSHAPE
#include "ToolShape.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The shipped profile must load as exactly one contour. More than 100 points means its arcs were
// broken into segments. A spread of 1 between the smallest and largest x, with their sum near 0,
// puts the contour from about -0.5 to 0.5 about the axis.
TEST(ShippedProfile, ReadsAsOneFlutedContourOfWidthOne) {
    C3dObject obj;
    LoadToolProfile(obj, ToolProfilePath(KERFO_HOST_DIR));
    ASSERT_EQ(obj.contours.size(), 1u);
    const Polydata& c = *obj.contours[0];
    ASSERT_GT(c.size(), 100u) << "the arcs are sampled";
    // minmax_element compares x only, so it returns the leftmost and the rightmost points.
    const auto [minX, maxX] = std::minmax_element(
        c.begin(), c.end(), [](const GLPoint& a, const GLPoint& b) { return a.x() < b.x(); });
    EXPECT_NEAR(maxX->x() - minX->x(), 1.0, 1e-3);
    EXPECT_NEAR(maxX->x() + minX->x(), 0.0, 1e-3);
}

#ifdef KERFO_HAVE_TOOLSHAPE
TEST(ShippedProfile, BuildsASpinSolid) {
    C3dObject obj;
    LoadToolProfile(obj, ToolProfilePath(KERFO_HOST_DIR));
    // The same object is built twice with different arguments, so a second build over the result
    // of the first must also succeed.
    ASSERT_TRUE(BuildSpinToolSolid(obj, 6, 0, 20, 6, 0));
    EXPECT_FALSE(obj.triangleIndices.empty());
    ASSERT_TRUE(BuildSpinToolSolid(obj, 12, 45, 6, 0, 0)) << "a V-bit";
}
#endif

} // namespace
