// The simulator dialog as its operator meets it: the speed slider worked
// with real clicks and keys through the X server (xdotool) keeps the focus
// and takes every key it handles again and again, and Space never reaches
// Reverse; a job whose tool the crib lacks says so on the 3D view, in red,
// with the cure, before anything has played; status messages stay at least
// four seconds while the job plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "tests/sim_dialog/KerfoDlgFixture.h"
#include "tests/support/XInput.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Without a window manager the keys go to the window under the pointer: the
// tests move it there, and park it afterwards where no window lies.
class SimulatorInput : public KerfoDlgTest {
protected:
    void TearDown() override {
        if (HaveXdotool())
            XPark();
        KerfoDlgTest::TearDown();
    }

    bool Shows(const std::string& text, std::uint32_t colour) const {
        const auto& messages = dlg_->m_pDisplay->overlay.messages;
        return std::any_of(messages.begin(), messages.end(),
                           [&](const timemess& m) { return m.text == text && m.colour == colour; });
    }
    bool ShowsText(const std::string& text) const {
        const auto& messages = dlg_->m_pDisplay->overlay.messages;
        return std::any_of(messages.begin(), messages.end(),
                           [&](const timemess& m) { return m.text == text; });
    }
};

TEST_F(SimulatorInput, TheSpeedSliderKeepsTheFocusAndTakesEveryKeyAgain) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    ASSERT_NO_FATAL_FAILURE(Open(nullptr));
    SliderGdi::CSliderGdiCtrlT<int>* slider = dlg_->m_speedSlider;
    const SliderGdi::SliderModel& m = slider->model;
    ASSERT_TRUE(PumpUntil([&] { return m.pixelsPerUnit > 0; }, kPatienceMs));
    CSimJob& job = *dlg_->Job();
    wxCheckBox* reverse = Box(IDC_REVERSE);
    ASSERT_FALSE(reverse->GetValue());

    // The speed changes when a change ends: the slider and the job agree.
    // A key press lands within seconds however busy the machine; a key lost
    // should fail soon, not after the test's time is up.
    auto reaches = [&](int value) {
        return PumpUntil([&] { return slider->GetValue() == value && job.m_speed == value; },
                         20000);
    };
    auto keepsFocus = [&] {
        Pump(100);
        return wxWindow::FindFocus() == slider;
    };

    // A left click on the channel at 35.
    const int y = static_cast<int>(m.channel.y + m.channel.h / 2);
    ASSERT_TRUE(XMoveTo(slider, wxPoint(static_cast<int>(m.channel.x + 2), y)));
    ASSERT_TRUE(PumpUntil([&] { return m.trackState == SliderGdi::kHot; }, kPatienceMs));
    ASSERT_TRUE(XClickAt(slider, 1, wxPoint(static_cast<int>(std::lround(m.XOfValue(35))), y)));
    ASSERT_TRUE(reaches(35)) << slider->GetValue() << " speed " << job.m_speed;
    EXPECT_TRUE(keepsFocus());

    const struct {
        const char* key;
        int value;
    } steps[] = {{"Right", 36}, {"Right", 37}, {"End", 100}, {"Home", 1}, {"Next", 11},
                 {"Next", 21},  {"Prior", 11}, {"Left", 10}, {"Left", 9}, {"Right", 10}};
    for (const auto& step : steps) {
        ASSERT_TRUE(XKeys(step.key));
        EXPECT_TRUE(reaches(step.value))
            << step.key << ": " << slider->GetValue() << " speed " << job.m_speed;
        EXPECT_TRUE(keepsFocus()) << "after " << step.key;
    }
    // Space is the slider's: Reverse stays as it was.
    ASSERT_TRUE(XKeys("space"));
    Pump(300);
    EXPECT_FALSE(reverse->GetValue());
    EXPECT_EQ(job.m_bReverse, 0);
    EXPECT_TRUE(keepsFocus());

    // A right click shows the balloon; the slider keeps the focus and its keys.
    ASSERT_TRUE(XClickAt(slider, 3, wxPoint(static_cast<int>(m.channel.x + 2), y)));
    ASSERT_TRUE(PumpUntil([&] { return slider->Tip() != nullptr; }, kPatienceMs));
    EXPECT_TRUE(keepsFocus());
    for (const auto& step : {std::make_pair("Right", 11), std::make_pair("Right", 12),
                             std::make_pair("End", 100), std::make_pair("Prior", 90)}) {
        ASSERT_TRUE(XKeys(step.first));
        EXPECT_TRUE(reaches(step.second))
            << step.first << " with the balloon: " << slider->GetValue();
        EXPECT_TRUE(keepsFocus()) << "after " << step.first << " with the balloon";
    }
    ASSERT_TRUE(XKeys("space"));
    Pump(300);
    EXPECT_FALSE(reverse->GetValue());
}

// A job with no T word runs as T0, which the shipped crib lacks.
const char kNoToolWord[] = "G21 G90 G17\n"
                           "G0 Z5\n"
                           "G0 X0 Y0\n"
                           "G1 Z-2 F300\n"
                           "G1 X40 F800\n"
                           "G1 Y30\n"
                           "G1 X0\n"
                           "G1 Y0\n"
                           "G0 Z5\n";

TEST_F(SimulatorInput, AJobWhoseToolTheCribLacksSaysSoInRedBeforeAnythingPlays) {
    ASSERT_NO_FATAL_FAILURE(Open(kNoToolWord));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    CSimJob& job = *dlg_->Job();
    const std::string message = MissingToolMessage(0);
    EXPECT_FALSE(ShowsText(message));
    Play(20);
    // Told in the tick that hands the first positions to the stock.
    ASSERT_TRUE(PumpUntil([&] { return job.StepsPlayed() > 0; }, kPatienceMs));
    const auto told = Clock::now();
    EXPECT_TRUE(Shows(message, kFindingColour));
    // Once, the newest on top.
    const auto& messages = dlg_->m_pDisplay->overlay.messages;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const timemess& m) { return m.colour == kFindingColour; }),
              1);
    // On the screen, red, on the top line, centred.
    dlg_->m_pDisplay->PaintNow();
    const Frame frame = Capture();
    frame.Save("missing-tool-message.png");
    int red = 0;
    for (int y = frame.h - 14; y < frame.h; ++y)
        for (int x = frame.w / 4; x < frame.w * 3 / 4; ++x) {
            const unsigned char* p = frame.At(x, y);
            red += p[0] > 150 && p[1] < 90 && p[2] < 90;
        }
    EXPECT_GT(red, 20) << "no red text on the top line";
    // Long enough to read.
    ASSERT_TRUE(PumpUntil([&] { return !ShowsText(message); }, kPatienceMs));
    EXPECT_GE(SecondsSince(told), 4.0);
}

TEST_F(SimulatorInput, StatusMessagesStayFourSecondsWhilePlaying) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    CSimJob& job = *dlg_->Job();
    Play(20);
    ASSERT_TRUE(PumpUntil([&] { return job.StepsPlayed() > 0; }, kPatienceMs));
    dlg_->ShowStatus("Probe message", kStatusBlack);
    const auto shown = Clock::now();
    const std::uint64_t stepsBefore = job.StepsPlayed();
    ASSERT_TRUE(PumpUntil([&] { return !ShowsText("Probe message"); }, kPatienceMs));
    EXPECT_GE(SecondsSince(shown), 4.0);
    EXPECT_GT(job.StepsPlayed(), stepsBefore) << "the job did not play meanwhile";
}

} // namespace
