// The speed slider's value rules: rounding, range checks, key steps and the
// mapping between the track and the value.
#include <gtest/gtest.h>

#include <cmath>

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
