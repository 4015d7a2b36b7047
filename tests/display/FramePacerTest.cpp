// The pace of the stock display's frames during playback: never more often
// than the screen shows, and after a heavy frame as long again for the rest
// of the window.
#include <gtest/gtest.h>

#include "display/FramePacer.h"

TEST(FramePacer, TheFirstFrameIsDueAtOnce) {
    const FramePacer pacer(16);
    EXPECT_TRUE(pacer.Due(0));
}

TEST(FramePacer, LightFramesComeAtTheScreensPace) {
    FramePacer pacer(16);
    pacer.FrameDrawn(100, 103);
    EXPECT_FALSE(pacer.Due(103));
    EXPECT_FALSE(pacer.Due(115.9));
    EXPECT_TRUE(pacer.Due(116));
}

TEST(FramePacer, AHeavyFrameLeavesAsLongAgainForTheRest) {
    const struct {
        double took;
        double nextAt;
    } cases[] = {{16, 116}, {17, 134}, {250, 600}, {4000, 8100}};
    for (const auto& c : cases) {
        FramePacer pacer(16);
        pacer.FrameDrawn(100, 100 + c.took);
        EXPECT_DOUBLE_EQ(pacer.NextFrameAt(), c.nextAt) << c.took;
        EXPECT_FALSE(pacer.Due(c.nextAt - 0.5)) << c.took;
        EXPECT_TRUE(pacer.Due(c.nextAt)) << c.took;
    }
}

// Paused, nothing else wants the time: a frame owed after a heavy one is
// due at the screen's pace, not after a rest.
TEST(FramePacer, WithoutPlaybackAHeavyFrameEarnsNoRest) {
    FramePacer pacer(16);
    pacer.FrameDrawn(100, 350);
    EXPECT_FALSE(pacer.Due(350));
    EXPECT_TRUE(pacer.Due(350, false));
    EXPECT_FALSE(pacer.Due(110, false));
    pacer.FrameDrawn(400, 405);
    EXPECT_FALSE(pacer.Due(410, false));
    EXPECT_TRUE(pacer.Due(416, false));
}

TEST(FramePacer, FrameTimesAreKeptUntilReset) {
    FramePacer pacer(16);
    pacer.FrameDrawn(0, 10);
    pacer.FrameDrawn(20, 50);
    EXPECT_DOUBLE_EQ(pacer.LastFrameMs(), 30);
    EXPECT_DOUBLE_EQ(pacer.MeanFrameMs(), 20);
    EXPECT_EQ(pacer.Frames(), 2);
    pacer.Reset();
    EXPECT_EQ(pacer.Frames(), 0);
    EXPECT_DOUBLE_EQ(pacer.MeanFrameMs(), 0);
    EXPECT_TRUE(pacer.Due(0));
}
