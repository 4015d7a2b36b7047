// The tool preview's frame drawn off-screen: the gradient background fills
// the window, the lit solid stands in it, and a frame never keeps anything of
// the one before it.
#include "tests/support/EglTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "display/crib/ToolPreviewGL.h"
#include "tools/ToolClass.h"
#include "tools/shape/ToolProfile.h"

namespace {

constexpr int kW = 130;
constexpr int kH = 160;

struct Px {
    int r, g, b;
};

Px At(const std::vector<unsigned char>& rgba, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

int Distance(Px a, Px b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class PreviewDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        LoadToolProfile(obj, std::string(KERFO_SOURCE_DIR) + "/resources/tspin.dxf");
        ASSERT_FALSE(obj.contours.empty());
        g_bMetric = true;
    }
    std::vector<unsigned char> Frame(C3dObject* o) {
        DrawPreviewFrame(o, kW, kH, AspectFor(kW, kH));
        glFinish();
        return gl.readPixels();
    }
    // The same bounds with nothing in them: the background alone.
    std::vector<unsigned char> Background() {
        C3dObject empty;
        empty.bounds = obj.bounds;
        return Frame(&empty);
    }

    EglTestContext gl{kW, kH};
    C3dObject obj;
};

} // namespace

TEST_F(PreviewDraw, RebuildConvertsToTheJobsUnitAndKeepsBounds) {
    ASSERT_TRUE(RebuildPreviewSolid(obj, 0.25, 0, 1, 0.25, 0, false, true));
    EXPECT_TRUE(obj.listStale);
    // An inch tool in a metric job: a quarter inch wide, an inch long.
    EXPECT_NEAR(obj.bounds.max.x() - obj.bounds.min.x(), 6.35, 0.2);
    EXPECT_NEAR(obj.bounds.max.z() - obj.bounds.min.z(), 25.4, 1.5);
    EXPECT_EQ(obj.bounds.min.a(), 0);
    // No profile: nothing to build.
    C3dObject bare;
    EXPECT_FALSE(RebuildPreviewSolid(bare, 6, 0, 20, 6, 0, true, true));
    EXPECT_TRUE(bare.vertices.empty());
}

TEST_F(PreviewDraw, GradientBackgroundAndTheLitTool) {
    // Nothing to show: the window is black.
    const std::vector<unsigned char> none = Frame(nullptr);
    EXPECT_EQ(Distance(At(none, kW / 2, kH / 2), {0, 0, 0}), 0);

    ASSERT_TRUE(RebuildPreviewSolid(obj, 6, 0, 20, 6, 0, true, true));
    const std::vector<unsigned char> back = Background();
    const Px top = At(back, kW / 2, kH - 1);
    const Px bottom = At(back, kW / 2, 0);
    // Grey-green bands, lighter at the bottom, over the whole window.
    EXPECT_GT(Distance(top, bottom), 40);
    for (int y = 0; y < kH; y += 7)
        for (int x : {0, kW / 2, kW - 1})
            EXPECT_GT(Distance(At(back, x, y), {0, 0, 0}), 100) << x << "," << y;

    const std::vector<unsigned char> tool = Frame(&obj);
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            changed += Distance(At(tool, x, y), At(back, x, y)) > 30 ? 1 : 0;
    // The tool covers a good part of the window but not all of it.
    EXPECT_GT(changed, kW * kH / 20);
    EXPECT_LT(changed, kW * kH * 3 / 4);
    // It shows in its material's green, shaded, on every face it turns to
    // the viewer: none blows out to white.
    int green = 0;
    int white = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Px p = At(tool, x, y);
            if (Distance(p, At(back, x, y)) <= 30)
                continue;
            green += (p.g > p.r + 60 && p.g > p.b + 60) ? 1 : 0;
            white += (p.r > 200 && p.g > 200 && p.b > 200) ? 1 : 0;
        }
    EXPECT_GT(green, changed * 9 / 10);
    EXPECT_LT(white, changed / 100);
    // The preview always shows the first material.
    EXPECT_EQ(obj.materialIndex, 0);
}

TEST_F(PreviewDraw, NoFrameKeepsAGhostOfTheLast) {
    ASSERT_TRUE(RebuildPreviewSolid(obj, 6, 0, 20, 6, 0, true, true));
    const std::vector<unsigned char> back = Background();
    Frame(&obj);
    obj.spinAngle -= 0.21;
    Frame(&obj);
    // The tool goes; the next frame is background everywhere.
    C3dObject gone;
    gone.bounds = obj.bounds;
    const std::vector<unsigned char> after = Frame(&gone);
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            differing += Distance(At(after, x, y), At(back, x, y)) > 6 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    obj.DeleteDisplayList();
}
