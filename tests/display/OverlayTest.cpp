// The overlay's status messages and information lines: what is written on
// which line, aligned how, and how the messages fade.
#include <gtest/gtest.h>

#include <cmath>

#include "display/SimOverlay.h"

namespace {

// The prefix test is rfind at position 0, so the first line whose text starts with prefix is
// returned, or null; the pointer points into lines, which must outlive it.
const OverlayLine* Find(const std::vector<OverlayLine>& lines, const std::string& prefix) {
    for (const OverlayLine& l : lines)
        if (l.text.rfind(prefix, 0) == 0)
            return &l;
    return nullptr;
}

// The numbers give traceable text: 62.1 minutes is 3726 seconds, shown as 1 hour, 2 minutes and 6
// seconds, and the path length of 1047 is shown with two decimals.
OverlayInfo ValidJob() {
    OverlayInfo info;
    info.jobValid = true;
    info.toolName = "6mm End Mill";
    info.requestedTool = 3;
    info.pathLength = 1047.0;
    info.cutTimeMinutes = 62.1;
    info.extents = GLBox(GLPoint(0, 0, -3), GLPoint(78, 31, 5));
    info.totalLines = 150;
    info.interpLine = 12;
    info.fileLine = 14;
    info.gcodeTool = 3;
    return info;
}

TEST(OverlayMessages, RepeatsOfTheNewestAreDroppedOthersKept) {
    SimOverlay o;
    o.AddMessage("A", 0);
    o.AddMessage("A", 0);
    EXPECT_EQ(o.messages.size(), 1u);
    o.AddMessage("B", 0);
    // Only a repeat of the newest message is dropped: the newest is now "B", so this "A" is kept,
    // in red, as a third entry.
    o.AddMessage("A", 0xFF0000);
    ASSERT_EQ(o.messages.size(), 3u);
    EXPECT_EQ(o.messages[2].text, "A");
    EXPECT_EQ(o.messages[2].colour, 0xFF0000u);
    // Case counts.
    o.AddMessage("a", 0);
    EXPECT_EQ(o.messages.size(), 4u);
}

// A message that grew (a group of findings) keeps one line, as the newest;
// an earlier text no longer shown is no reason to lose the new one.
TEST(OverlayMessages, AReplacedMessageKeepsOneLineAsTheNewest) {
    SimOverlay o;
    o.AddMessage("Plunge too fast at line 12", 0xFF);
    o.AddMessage("Rapid into stock at line 14", 0xFF);
    // The old text is taken out wherever it stands and the new one goes to the end, so the grown
    // message becomes the newest.
    o.ReplaceMessage("Plunge too fast at line 12", "Plunge too fast at lines 12-16 (2 moves)",
                     0xFF);
    ASSERT_EQ(o.messages.size(), 2u);
    EXPECT_EQ(o.messages[0].text, "Rapid into stock at line 14");
    EXPECT_EQ(o.messages[1].text, "Plunge too fast at lines 12-16 (2 moves)");
    // The old text is not there, yet the new one is still appended.
    o.ReplaceMessage("gone long ago", "Rapid into stock at lines 14-20 (3 moves)", 0xFF);
    ASSERT_EQ(o.messages.size(), 3u);
    EXPECT_EQ(o.messages.back().text, "Rapid into stock at lines 14-20 (3 moves)");
    // A full panel still takes the grown message in the place of the old.
    SimOverlay full;
    for (int i = 0; i < SimOverlay::kMaxMessages; ++i)
        full.AddMessage("m" + std::to_string(i), 0);
    full.ReplaceMessage("m3", "m3 grown", 0);
    EXPECT_EQ(full.messages.size(), static_cast<std::size_t>(SimOverlay::kMaxMessages));
    EXPECT_EQ(full.messages.back().text, "m3 grown");
}

// Of twelve messages only eleven are kept, and the last kept is m10: a message beyond the limit is
// refused, not the oldest evicted.
TEST(OverlayMessages, ATwelfthMessageIsLost) {
    SimOverlay o;
    for (int i = 0; i < 12; ++i)
        o.AddMessage("m" + std::to_string(i), 0);
    ASSERT_EQ(o.messages.size(), 11u);
    EXPECT_EQ(o.messages.back().text, "m10");
}

TEST(OverlayMessages, OnlyTheOldestFadesAndGoesAfterThirteenSteps) {
    SimOverlay o;
    double now = 0.0;
    o.clock = [&] { return now; };
    o.AddMessage("first", 0);
    o.AddMessage("second", 0);
    // The clock now reads the least shown time past the moment both messages went in, so the
    // oldest may start to fade.
    now = SimOverlay::kLeastShownSeconds;
    for (int i = 0; i < 3; ++i)
        o.FadeStep();
    // Each step takes 8 off the oldest's fade (100, 92, 84, 76), and the newer message keeps 100;
    // after a thirteenth step the fade would be -4 and the message is removed.
    EXPECT_DOUBLE_EQ(o.messages[0].fade, 76.0);
    EXPECT_DOUBLE_EQ(o.messages[1].fade, 100.0);
    // The newest is on line 1, the fading oldest below it.
    const std::vector<OverlayLine> lines = o.Lines(OverlayInfo());
    EXPECT_EQ(lines[0].text, "second");
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[0].align, 1);
    EXPECT_DOUBLE_EQ(lines[0].opacity, 100.0);
    EXPECT_EQ(lines[1].text, "first");
    EXPECT_EQ(lines[1].line, 2);
    EXPECT_DOUBLE_EQ(lines[1].opacity, 76.0);
    for (int i = 3; i < 12; ++i)
        o.FadeStep();
    EXPECT_EQ(o.messages.size(), 2u); // 12 steps: 4 % left
    o.FadeStep();
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].text, "second");
    // FadeStep on an empty panel does nothing.
    SimOverlay empty;
    empty.FadeStep(); // nothing to fade
    EXPECT_TRUE(empty.messages.empty());
}

// Playback fades a step every other tick of 5 ms: without a least time a
// message went in about a tenth of a second.
TEST(OverlayMessages, EachMessageStaysFourSecondsHoweverFastTheStepsCome) {
    SimOverlay o;
    double now = 100.0;
    o.clock = [&] { return now; };
    o.AddMessage("Tool Switch to Tool #2", 0);
    now += 1.0;
    o.AddMessage("Rapid into stock at line 40", 0x0000FF);
    // A thousand steps within the first message's four seconds change nothing.
    for (int i = 0; i < 1000; ++i) {
        // A thousand steps of 2.9 ms add 2.9 s to the 1 s already passed: 3.9 s, still short of
        // the first message's four seconds.
        now += 0.0029;
        o.FadeStep();
    }
    ASSERT_EQ(o.messages.size(), 2u);
    EXPECT_DOUBLE_EQ(o.messages[0].fade, 100.0);
    // Then it fades and goes; the second waits for its own four seconds.
    now = 104.0;
    for (int i = 0; i < 13; ++i)
        o.FadeStep();
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].text, "Rapid into stock at line 40");
    // At 104 the remaining message is only three seconds old, so these steps leave its fade at
    // 100.
    for (int i = 0; i < 100; ++i)
        o.FadeStep();
    EXPECT_DOUBLE_EQ(o.messages[0].fade, 100.0);
    now = 105.0;
    for (int i = 0; i < 13; ++i)
        o.FadeStep();
    EXPECT_TRUE(o.messages.empty());
}

TEST(OverlayInfoLines, WithoutAJobThePositionsAndNoJobLine) {
    SimOverlay o;
    OverlayInfo info;
    info.mouse = GLPoint(1.234, -5, 0.5);
    const std::vector<OverlayLine> lines = o.InfoLines(info);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Mouse:X1.23 Y-5.00 Z0.50");
    EXPECT_EQ(lines[0].line, 2);
    EXPECT_EQ(lines[0].align, 2);
    EXPECT_EQ(lines[1].text, "Tool:X0.00 Y0.00 Z0.00");
    EXPECT_EQ(lines[1].line, 3);
    EXPECT_EQ(lines[2].text, "No Job loaded.");
    EXPECT_EQ(lines[2].line, 4);
    EXPECT_EQ(lines[2].align, 0);
}

TEST(OverlayInfoLines, AValidJobLaysTheLeftBlockOutFromLineSix) {
    SimOverlay o;
    const std::vector<OverlayLine> lines = o.InfoLines(ValidJob());
    struct Expect {
        const char* text;
        int line;
        int align;
    };
    const Expect table[] = {
        {"Tool Name: 6mm End Mill", 4, 2},
        {"Code for Tool in use: 3", 5, 2},
        {"Linear units: 1047.00", 6, 0},
        {"Cut Time: Days:0, hours: 01, mins: 02, secs: 06", 7, 0},
        {"Extents:", 9, 0},
        {"Xmin: 0.000 Ymin: 0.000 Zmin: -3.000", 10, 0},
        {"Xmax: 78.000 Ymax: 31.000 Zmax: 5.000", 11, 0},
        {"Total Lines: 150", 13, 0},
        {"Interp Line: 12", 14, 0},
        {"File   Line: 14", 15, 0},
        {"GCode Tool number: 3", 16, 0},
    };
    for (const Expect& e : table) {
        const OverlayLine* l = Find(lines, e.text);
        ASSERT_NE(l, nullptr) << e.text;
        EXPECT_EQ(l->text, e.text);
        EXPECT_EQ(l->line, e.line) << e.text;
        EXPECT_EQ(l->align, e.align) << e.text;
        EXPECT_EQ(l->colour, 0u);
        EXPECT_DOUBLE_EQ(l->opacity, 100.0);
    }
    // Without a build under way there is no preparation line, and with a valid job no no-job line.
    EXPECT_EQ(Find(lines, "Prep for"), nullptr);
    EXPECT_EQ(Find(lines, "No Job"), nullptr);
}

// No tool is in use until the operator picks one (the one in use was
// deleted): the line says so rather than show a number.
TEST(OverlayInfoLines, NoToolInUseShowsNone) {
    SimOverlay o;
    OverlayInfo info = ValidJob();
    // A requested tool of -1 means none is in use.
    info.requestedTool = -1;
    info.toolName = "None";
    const std::vector<OverlayLine> lines = o.InfoLines(info);
    const OverlayLine* code = Find(lines, "Code for Tool in use:");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text, "Code for Tool in use: none");
    EXPECT_EQ(code->line, 5);
}

TEST(OverlayInfoLines, ARotaryJobAddsTheAxisLineAndMovesTheBlockDown) {
    SimOverlay o;
    OverlayInfo info = ValidJob();
    info.rotary = true;
    info.building = true;
    info.buildProgress = 0.25;
    const std::vector<OverlayLine> lines = o.InfoLines(info);
    const OverlayLine* axis = Find(lines, "A Axis mode detected. Rotational not yet released.");
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->line, 6);
    EXPECT_EQ(axis->align, 2);
    EXPECT_EQ(Find(lines, "Linear units")->line, 7);
    EXPECT_EQ(Find(lines, "GCode Tool number")->line, 17);
    const OverlayLine* prep = Find(lines, "Prep for Simulation");
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->text, "Prep for Simulation : 75.00 percent remaining.");
    EXPECT_EQ(prep->line, 10);
    EXPECT_EQ(prep->align, 1);
}

TEST(OverlayDrawing, PlacesAndColours) {
    // Left text starts at 0; centred text at half the spare width, (900 - 120) / 2 = 390, and (901
    // - 121) / 2 = 390 as well; right text at two thirds of the width whatever its own width: 600
    // of 900, and 666.67 rounded to 667 of 1000.
    EXPECT_EQ(SimOverlay::TextX(0, 900, 120), 0);
    EXPECT_EQ(SimOverlay::TextX(1, 900, 120), 390);
    EXPECT_EQ(SimOverlay::TextX(1, 901, 121), 390);
    EXPECT_EQ(SimOverlay::TextX(2, 900, 120), 600);
    EXPECT_EQ(SimOverlay::TextX(2, 1000, 5), 667);
    SimOverlay o;
    EXPECT_EQ(o.LineY(1, 500), 488);
    float rgba[4];
    // The colour's low byte is red and its high byte blue, so 0xFF0000 comes out blue; the fade of
    // 76 becomes an alpha of 0.76.
    SimOverlay::TextColour(0xFF0000, 76.0, rgba); // the load-error blue
    EXPECT_FLOAT_EQ(rgba[0], 0.0f);
    EXPECT_FLOAT_EQ(rgba[1], 0.0f);
    EXPECT_FLOAT_EQ(rgba[2], 1.0f);
    EXPECT_FLOAT_EQ(rgba[3], 0.76f);
    // A fade below zero gives an alpha of 0, not a negative one.
    SimOverlay::TextColour(0x0000FF, -4.0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[3], 0.0f);
}

TEST(OverlayCutTime, FormatsWholeSecondsAsASpan) {
    // Minutes become whole seconds by dropping the fraction (1.9999 s shows 1), 3 * 1440 + 61
    // minutes is 3 days, 1 hour and 1 minute, and a negative or NaN time shows as zero.
    EXPECT_EQ(CutTimeText(62.1), "Cut Time: Days:0, hours: 01, mins: 02, secs: 06");
    EXPECT_EQ(CutTimeText(0.0), "Cut Time: Days:0, hours: 00, mins: 00, secs: 00");
    EXPECT_EQ(CutTimeText(1.9999 / 60), "Cut Time: Days:0, hours: 00, mins: 00, secs: 01");
    EXPECT_EQ(CutTimeText(3 * 1440 + 61), "Cut Time: Days:3, hours: 01, mins: 01, secs: 00");
    EXPECT_EQ(CutTimeText(-5.0), "Cut Time: Days:0, hours: 00, mins: 00, secs: 00");
    EXPECT_EQ(CutTimeText(std::nan("")), "Cut Time: Days:0, hours: 00, mins: 00, secs: 00");
}

} // namespace
