// The speed slider's value rules: rounding, range checks, key steps and the
// mapping between the track and the value.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/SliderLook.h"
#include "controls/SliderModel.h"

using namespace SliderGdi;

namespace {

TEST(SliderRound, HalvesAwayFromZeroTinyToZero) {
    EXPECT_DOUBLE_EQ(roundTo(2.5, 0), 3);
    EXPECT_DOUBLE_EQ(roundTo(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(roundTo(0.004, 0), 0);
    EXPECT_DOUBLE_EQ(roundTo(2.4999, 0), 2);
    EXPECT_NEAR(roundTo(1.26, 1), 1.3, 1e-12);
    // Too large for a 64-bit count of units: already whole.
    EXPECT_DOUBLE_EQ(roundTo(1e300, 0), 1e300);
    EXPECT_DOUBLE_EQ(roundTo(-3e19, 0), -3e19);
}

TEST(SliderRange, BadRangesChangeNothing) {
    struct Case {
        double min, max;
        int precision;
        double value;
        bool ok;
    };
    const Case cases[] = {
        {1, 100, 0, 20, true},      {1, 100, 1, 20, false},  {5, 5, 0, 5, false},
        {1, 100, 0, 150, false},    {100, 1, 0, 20, false},  {1, 1.4, 0, 1, false},
        {0, HUGE_VAL, 0, 1, false}, {-50, 50, 0, -50, true},
    };
    for (const Case& c : cases) {
        SliderModel m;
        m.SetupRange(0, 10, 0, 7);
        EXPECT_EQ(m.SetupRange(c.min, c.max, c.precision, c.value), c.ok) << c.min << " " << c.max;
        if (c.ok) {
            EXPECT_EQ(m.GetValue(), static_cast<int>(c.value));
            EXPECT_EQ(m.trackState, kLayoutPending);
        } else {
            EXPECT_EQ(m.GetValue(), 7);
            EXPECT_DOUBLE_EQ(m.maxValue, 10);
        }
    }
}

TEST(SliderKeys, StepsStayInsideTheRange) {
    SliderModel m;
    ASSERT_TRUE(m.SetupRange(1, 100, 0, 95));
    m.Step(SliderModel::kPageDown);
    EXPECT_EQ(m.GetValue(), 100);
    EXPECT_EQ(m.valueText, L"100");
    m.Step(SliderModel::kPageUp);
    EXPECT_EQ(m.GetValue(), 90);
    m.Step(SliderModel::kHome);
    EXPECT_EQ(m.GetValue(), 1);
    m.Step(SliderModel::kLeft);
    EXPECT_EQ(m.GetValue(), 1);
    m.Step(SliderModel::kRight);
    EXPECT_EQ(m.GetValue(), 2);
    m.Step(SliderModel::kEnd);
    EXPECT_EQ(m.GetValue(), 100);
}

TEST(SliderLayout, TheTrackMapsTheRangeAndClicksClamp) {
    SliderModel m;
    ASSERT_TRUE(m.SetupRange(1, 100, 0, 20));
    m.Layout(160, 25, 12, [](const std::wstring& t) { return 7.0f * t.size(); });
    EXPECT_GT(m.valueBox.w, 0);
    EXPECT_LT(m.channel.x + m.channel.w, m.valueBox.x + 1);
    EXPECT_NEAR(m.XOfValue(1), m.track.x, 1e-4);
    EXPECT_NEAR(m.XOfValue(100), m.track.x + m.track.w, 1e-4);
    EXPECT_NEAR(m.thumb.x + m.thumb.w / 2, m.XOfValue(20), 1e-3);
    m.TrackTo(m.channel.x); // left of the track
    EXPECT_EQ(m.GetValue(), 1);
    m.TrackTo(m.XOfValue(42.4));
    EXPECT_EQ(m.GetValue(), 42);
    EXPECT_EQ(m.valueText, L"42");
    // No room for the box: the whole width is the channel.
    m.Layout(160, 25, 12, [](const std::wstring&) { return 1000.0f; });
    EXPECT_EQ(m.valueBox.w, 0);
    EXPECT_FLOAT_EQ(m.channel.w, 159 - 4);
}

} // namespace

namespace {

using SliderGdi::Argb;

TEST(SliderThumb, ColoursAsARGBForEachState) {
    const ThumbColours idle = ThumbColoursFor(kNormal, false, true);
    EXPECT_EQ(idle.centre, (Argb{155, 255, 255, 255}));
    EXPECT_EQ(idle.surround[0], (Argb{200, 227, 243, 255}));
    EXPECT_EQ(idle.surround[1], (Argb{140, 189, 205, 233}));
    EXPECT_EQ(idle.surround[2], (Argb{200, 103, 150, 161}));
    EXPECT_EQ(idle.surround[3], (Argb{200, 76, 118, 146}));
    const ThumbColours tracking = ThumbColoursFor(kTracking, true, true);
    EXPECT_EQ(tracking.centre, (Argb{155, 255, 0, 0}));
    EXPECT_EQ(tracking.surround[1], (Argb{140, 0, 255, 0}));
    const ThumbColours hot = ThumbColoursFor(kHot, false, true);
    EXPECT_EQ(hot.centre, (Argb{155, 0, 255, 0}));
    EXPECT_EQ(hot.surround[1], (Argb{140, 255, 100, 0}));
    EXPECT_EQ(ThumbColoursFor(kNormal, true, true).centre, (Argb{155, 0, 255, 0}));
    const ThumbColours disabled = ThumbColoursFor(kNormal, false, false);
    EXPECT_EQ(disabled.centre, (Argb{0, 255, 255, 255}));
    EXPECT_EQ(disabled.surround[3], (Argb{55, 76, 118, 146}));
}

TEST(SliderThumb, PathGradientFromTheCentreToTheOutline) {
    const ThumbColours c = ThumbColoursFor(kTracking, false, true);
    const int w = 20, h = 20;
    const std::vector<Argb> px = PaintThumb(w, h, c);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    // The centre is the centre colour; the corners outside the rounding stay clear.
    const Argb centre = at(10, 10);
    EXPECT_NEAR(centre.r, 255, 20);
    EXPECT_LT(centre.g, 40);
    EXPECT_EQ(at(0, 0).a, 0);
    // Near the outline: the top-left arc runs from the first colour to the
    // state colour; the rest of the outline holds the last colour.
    const Argb bottomRight = at(w - 3, h - 3);
    EXPECT_NEAR(bottomRight.r, 76, 40);
    EXPECT_NEAR(bottomRight.b, 146, 40);
    const Argb topLeftArc = at(2, 3);
    EXPECT_GT(topLeftArc.g, bottomRight.g + 40); // the state colour green and the teal
}

TEST(SliderTip, SitsAboveTheChannelOrBelowWhenThereIsNoRoom) {
    const RectF channel{100.4f, 200.6f, 150, 20};
    TipPlacement p = PlaceTip(channel, 0, 0, 1280, 160, 30, 130);
    EXPECT_TRUE(p.above);
    EXPECT_EQ(p.x, 101);
    EXPECT_EQ(p.y, 201 - 5 - 30);
    EXPECT_EQ(p.y + p.h, (201 + 220) / 2);
    EXPECT_EQ(p.tipX, 130 - 101);
    // At the top of the work area: below, pointing up.
    p = PlaceTip(channel, 0, 190, 1280, 160, 30, 130);
    EXPECT_FALSE(p.above);
    EXPECT_EQ(p.y, (201 + 220) / 2);
    EXPECT_EQ(p.balloonTop, p.h - 30);
    // At the right edge: right-aligned with the channel.
    p = PlaceTip(channel, 0, 0, 200, 160, 30, 130);
    EXPECT_EQ(p.x + p.w, 250);
    EXPECT_EQ(TipWidth(150, 10, 13), 151);
    EXPECT_EQ(TipWidth(150, 200, 13), 151 + 13 * 5);
}

} // namespace
