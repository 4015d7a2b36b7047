// The speed slider in a window: the mouse and the keys change its value and
// tell the parent with code 5 on every change and code 4 once a change ends.
#include <gtest/gtest.h>

#include <vector>

#include <wx/frame.h>

#include "controls/SliderGdi.h"
#include "tests/support/WxTestApp.h"

using namespace SliderGdi;

namespace {

class SliderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "slider");
        slider = new CSliderGdiCtrlT<int>(frame, 1030, wxPoint(10, 10), wxSize(240, 26));
        ASSERT_TRUE(slider->SetupRange(1, 100, 0, 20, false));
        slider->SetCaption(L"Simulation Speed", false);
        frame->Bind(EVT_SLIDERGDI, [this](wxCommandEvent& e) {
            codes.push_back(e.GetInt());
            values.push_back(slider->GetValue());
        });
        frame->Show();
        // The first paint lays the slider out.
        ASSERT_TRUE(pump.Until([&] { return slider->model.pixelsPerUnit > 0; }, 5000));
    }
    void TearDown() override {
        frame->Destroy();
        pump.For(50);
    }
    void Mouse(wxEventType type, double x) {
        wxMouseEvent event(type);
        event.SetEventObject(slider);
        event.m_x = static_cast<int>(x);
        event.m_y = static_cast<int>(slider->model.channel.y + slider->model.channel.h / 2);
        event.m_leftDown = type != wxEVT_LEFT_UP;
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

} // namespace
