// The speed slider in a window: the mouse and the keys change its value and
// tell the parent with code 5 on every change and code 4 once a change ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/utils.h>

#include "controls/SliderGdi.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WxTestApp.h"
#include "tests/support/XInput.h"

using namespace SliderGdi;

namespace {

class SliderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Away from the screen's top, so the balloon has room above.
        frame = new wxFrame(nullptr, wxID_ANY, "slider", wxPoint(200, 300), wxSize(300, 100));
        slider = new CSliderGdiCtrlT<int>(frame, 1030, wxPoint(10, 10), wxSize(240, 26));
        ASSERT_TRUE(slider->SetupRange(1, 100, 0, 20, false));
        slider->SetCaption(L"Simulation Speed", false);
        frame->Bind(EVT_SLIDERGDI, [this](wxCommandEvent& e) {
            codes.push_back(e.GetInt());
            values.push_back(slider->GetValue());
        });
        frame->Show();
        // The first paint lays the slider out; the mouse coming over it makes
        // it hot (and says so with a change).
        ASSERT_TRUE(pump.Until([&] { return slider->model.pixelsPerUnit > 0; }, 5000));
        Mouse(wxEVT_MOTION, slider->model.channel.x + 2, false);
        ASSERT_EQ(slider->model.trackState, kHot);
        codes.clear();
        values.clear();
    }
    void TearDown() override {
        frame->Destroy();
        pump.For(50);
    }
    void Mouse(wxEventType type, double x, bool down = true) {
        wxMouseEvent event(type);
        event.SetEventObject(slider);
        event.m_x = static_cast<int>(x);
        event.m_y = static_cast<int>(slider->model.channel.y + slider->model.channel.h / 2);
        event.m_leftDown = down && type != wxEVT_LEFT_UP;
        slider->GetEventHandler()->ProcessEvent(event);
    }
    void Key(wxEventType type, int code) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        slider->GetEventHandler()->ProcessEvent(event);
    }

    WxPump pump;
    wxFrame* frame = nullptr;
    CSliderGdiCtrlT<int>* slider = nullptr;
    std::vector<int> codes;
    std::vector<int> values;
};

TEST_F(SliderWindow, AClickLeftOfTheTrackSetsTheMinimumAndTheReleaseEndsTheChange) {
    const SliderModel& m = slider->model;
    Mouse(wxEVT_LEFT_DOWN, m.channel.x + 1);
    EXPECT_EQ(slider->GetValue(), 1);
    EXPECT_EQ(m.trackState, kTracking);
    Mouse(wxEVT_LEFT_UP, m.channel.x + 1);
    ASSERT_EQ(codes, (std::vector<int>{kCodeChanged, kCodeChangeEnded}));
    EXPECT_EQ(values.back(), 1);
}

TEST_F(SliderWindow, ADragSendsAChangeForEveryStepAndOneEnd) {
    const SliderModel& m = slider->model;
    const double thumb = m.XOfValue(20);
    Mouse(wxEVT_LEFT_DOWN, thumb); // on the thumb: the value stays
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_TRUE(codes.empty());
    Mouse(wxEVT_MOTION, m.XOfValue(40));
    Mouse(wxEVT_MOTION, m.XOfValue(60));
    Mouse(wxEVT_MOTION, m.track.x + m.track.w + 50); // past the end: clamped
    Mouse(wxEVT_LEFT_UP, m.track.x + m.track.w + 50);
    EXPECT_EQ(codes,
              (std::vector<int>{kCodeChanged, kCodeChanged, kCodeChanged, kCodeChangeEnded}));
    EXPECT_EQ(values[0], 40);
    EXPECT_EQ(values[1], 60);
    EXPECT_EQ(values.back(), 100);
}

TEST_F(SliderWindow, KeysStepAndTheirReleaseEndsTheChange) {
    Key(wxEVT_KEY_DOWN, WXK_RIGHT);
    Key(wxEVT_KEY_UP, WXK_RIGHT);
    Key(wxEVT_KEY_DOWN, WXK_PAGEDOWN);
    Key(wxEVT_KEY_UP, WXK_PAGEDOWN);
    EXPECT_EQ(codes,
              (std::vector<int>{kCodeChanged, kCodeChangeEnded, kCodeChanged, kCodeChangeEnded}));
    EXPECT_EQ(values[1], 21);
    EXPECT_EQ(values[3], 31);
    // Other keys change nothing.
    Key(wxEVT_KEY_DOWN, 'A');
    Key(wxEVT_KEY_UP, 'A');
    EXPECT_EQ(codes.size(), 4u);
}

TEST_F(SliderWindow, AClickAnywhereButOnAHotSliderIsIgnored) {
    Mouse(wxEVT_MOTION, slider->model.clientRect.x + slider->model.clientRect.w + 20, false);
    EXPECT_EQ(slider->model.trackState, kNormal);
    Mouse(wxEVT_LEFT_DOWN, slider->model.channel.x + 1);
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_NE(slider->model.trackState, kTracking);
}

// Real pointer and keys through the X server.
class SliderUnderX : public SliderWindow {
protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
        SliderWindow::SetUp();
    }
    void TearDown() override {
        Xdotool("mouseup 1 keyup Right");
        XPark();
        SliderWindow::TearDown();
    }
    wxPoint Pointer() const { return slider->ScreenToClient(wxGetMousePosition()); }
    wxPoint ThumbCentre() const { return slider->ScreenToClient(slider->ThumbCentreOnScreen()); }
};

TEST_F(SliderUnderX, LaidOutUnderTheCursorItIsHot) {
    const SliderModel& m = slider->model;
    ASSERT_TRUE(XMoveTo(slider, wxPoint(static_cast<int>(m.channel.x + 3),
                                        static_cast<int>(m.channel.y + m.channel.h / 2))));
    // A new caption lays it out again, with the cursor already there.
    slider->SetCaption(L"Speed", true);
    ASSERT_TRUE(pump.Until([&] { return m.trackState != kLayoutPending; }, 5000));
    EXPECT_EQ(m.trackState, kHot);
}

TEST_F(SliderUnderX, TheCursorJumpsToTheThumbStaysInTheChannelAndFollowsTheKeys) {
    const SliderModel& m = slider->model;
    // A press on the thumb but off its centre: the cursor goes to the centre.
    const wxPoint offCentre(static_cast<int>(m.thumb.x + 1),
                            static_cast<int>(m.channel.y + m.channel.h / 2));
    ASSERT_TRUE(XMoveTo(slider, offCentre));
    ASSERT_TRUE(Xdotool("mousedown 1"));
    ASSERT_TRUE(pump.Until([&] { return m.trackState == kTracking; }, 5000));
    pump.Until([&] { return Pointer() == ThumbCentre(); }, 2000);
    EXPECT_EQ(Pointer(), ThumbCentre());
    // Dragged far below and right: the cursor stays inside the channel.
    const wxPoint far = slider->ClientToScreen(wxPoint(
        static_cast<int>(m.channel.x + m.channel.w + 80), static_cast<int>(m.channel.y + 60)));
    const wxPoint start = slider->ThumbCentreOnScreen();
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(Xdotool("mousemove " + std::to_string(start.x + (far.x - start.x) * step / 10) +
                            " " + std::to_string(start.y + (far.y - start.y) * step / 10)));
        pump.For(20);
    }
    ASSERT_TRUE(pump.Until([&] { return slider->GetValue() == 100; }, 5000))
        << slider->GetValue() << " state " << m.trackState << " capture " << slider->HasCapture()
        << " pointer " << Pointer().x << "," << Pointer().y;
    // The hand still moving out there is brought back each time.
    for (int i = 0; i < 50 && !m.channel.Contains(Pointer().x, Pointer().y); ++i) {
        Xdotool("mousemove_relative 1 1");
        pump.For(50);
    }
    EXPECT_TRUE(m.channel.Contains(Pointer().x, Pointer().y)) << Pointer().x << "," << Pointer().y;
    ASSERT_TRUE(Xdotool("mouseup 1"));
    ASSERT_TRUE(
        pump.Until([&] { return !codes.empty() && codes.back() == kCodeChangeEnded; }, 5000));

    // The keys move the thumb and the cursor with it.
    Key(wxEVT_KEY_DOWN, WXK_HOME);
    Key(wxEVT_KEY_UP, WXK_HOME);
    EXPECT_EQ(slider->GetValue(), 1);
    pump.Until([&] { return Pointer() == ThumbCentre(); }, 2000);
    EXPECT_EQ(Pointer(), ThumbCentre());
}

TEST_F(SliderUnderX, WhileAKeyIsHeldTheMouseIsIgnored) {
    const SliderModel& m = slider->model;
    // The key held goes to the slider (the window under the pointer takes
    // the keys): one step.
    ASSERT_TRUE(XMoveTo(slider, wxPoint(static_cast<int>(m.channel.x + 2),
                                        static_cast<int>(m.channel.y + m.channel.h / 2))));
    slider->SetFocus();
    pump.For(50);
    ASSERT_TRUE(Xdotool("keydown Right"));
    ASSERT_TRUE(pump.Until([&] { return slider->GetValue() == 21; }, 5000));
    Mouse(wxEVT_LEFT_DOWN, m.channel.x + 1);
    EXPECT_EQ(slider->GetValue(), 21);
    ASSERT_TRUE(Xdotool("keyup Right"));
    ASSERT_TRUE(pump.Until([&] { return m.trackState == kHot; }, 5000));
    Mouse(wxEVT_LEFT_DOWN, m.channel.x + 1);
    EXPECT_EQ(slider->GetValue(), 1);
}

TEST_F(SliderWindow, TheRightButtonTogglesTheValueBalloon) {
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(right);
    CTipWnd* tip = slider->Tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->CaptionLine(), L"Simulation Speed");
    EXPECT_EQ(tip->ValueLine(), L"Val = 20");
    // With KERFO_SLIDER_SCREENSHOT set to a file name, a picture of the
    // screen with the balloon shown is left there (ImageMagick's import).
    if (const char* shot = std::getenv("KERFO_SLIDER_SCREENSHOT")) {
        pump.For(300);
        EXPECT_EQ(std::system(("import -window root " + std::string(shot)).c_str()), 0);
    }
    // On screen above the window that owns the slider: its pointer, light
    // yellow, covers part of the channel's upper half (the slider has no
    // yellow of its own).
    const auto pointerPixels = [&] {
        const RgbImage shot = CaptureWindow(slider);
        const int top = static_cast<int>(slider->model.channel.y);
        const int middle = top + static_cast<int>(slider->model.channel.h / 2);
        int count = 0;
        for (int y = std::max(top, 0); y < std::min(middle, shot.height); ++y)
            for (int x = 0; x < shot.width; ++x) {
                const unsigned char* p = shot.At(x, y);
                count += p[0] > 230 && p[1] > 230 && p[2] + 15 < p[1];
            }
        return count;
    };
    EXPECT_TRUE(pump.Until([&] { return pointerPixels() > 0; }, 30000));
    // Above the channel, its pointer at the thumb, at least as wide as it.
    const wxPoint channel = slider->ClientToScreen(wxPoint(
        static_cast<int>(slider->model.channel.x), static_cast<int>(slider->model.channel.y)));
    EXPECT_TRUE(tip->Placement().above);
    EXPECT_LT(tip->GetPosition().y, channel.y);
    EXPECT_GE(tip->GetSize().x, static_cast<int>(slider->model.channel.w));
    EXPECT_EQ(tip->Placement().tipX + tip->GetPosition().x, slider->ThumbCentreOnScreen().x);
    // A key moves the value and the pointer with it.
    Key(wxEVT_KEY_DOWN, WXK_END);
    Key(wxEVT_KEY_UP, WXK_END);
    EXPECT_EQ(tip->ValueLine(), L"Val = 100");
    EXPECT_EQ(tip->Placement().tipX + tip->GetPosition().x, slider->ThumbCentreOnScreen().x);
    slider->GetEventHandler()->ProcessEvent(right);
    EXPECT_EQ(slider->Tip(), nullptr);
}

} // namespace
