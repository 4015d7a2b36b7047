#include <gtest/gtest.h>

#include "sim/TickPacer.h"

// A late timer event runs the ticks it missed, so playback keeps its pace.
TEST(TickPacer, ALateEventRunsTheTicksItMissed) {
    TickPacer pacer(5.0, 250.0);
    EXPECT_EQ(pacer.TicksDue(1000.0, true), 1); // the first event starts the clock
    pacer.TicksRan(1);
    EXPECT_EQ(pacer.TicksDue(1006.0, true), 1);
    pacer.TicksRan(1);
    // A frame of the stock held the next event back by 40 ms: the ticks of
    // 1010 to 1045 are due.
    EXPECT_EQ(pacer.TicksDue(1046.0, true), 7);
    pacer.TicksRan(7);
    EXPECT_EQ(pacer.TicksDue(1051.0, true), 1);
}

TEST(TickPacer, TicksLeftOverForABudgetRunLater) {
    TickPacer pacer(5.0, 250.0);
    pacer.TicksDue(0.0, true);
    pacer.TicksRan(1);
    EXPECT_EQ(pacer.TicksDue(100.0, true), 19);
    pacer.TicksRan(4); // the budget ran out after four
    EXPECT_EQ(pacer.TicksDue(105.0, true), 16);
}

TEST(TickPacer, PausedPlaybackOwesNothingAndDebtIsBounded) {
    TickPacer pacer(5.0, 250.0);
    pacer.TicksDue(0.0, true);
    pacer.TicksRan(1);
    // Paused for ten seconds: playing again starts from now.
    EXPECT_EQ(pacer.TicksDue(10000.0, false), 1);
    pacer.TicksRan(1);
    EXPECT_EQ(pacer.TicksDue(10006.0, true), 1);
    pacer.TicksRan(1);
    // A machine two seconds behind does not run four hundred ticks at once.
    EXPECT_EQ(pacer.TicksDue(12006.0, true), 50);
}

TEST(TickPacer, EventsSoonerThanThePeriodRunOneTickWithoutRunningAhead) {
    TickPacer pacer(5.0, 250.0);
    pacer.TicksDue(0.0, true);
    pacer.TicksRan(1);
    int ran = 0;
    for (double t = 1.0; t <= 100.0; t += 1.0) {
        const int due = pacer.TicksDue(t, true);
        EXPECT_EQ(due, 1);
        pacer.TicksRan(due);
        ran += due;
    }
    // One event a millisecond ran a tick each; the clock is ahead, and the
    // next events after a pause of a period still run only one.
    EXPECT_EQ(ran, 100);
    EXPECT_EQ(pacer.TicksDue(105.0, true), 1);
}
