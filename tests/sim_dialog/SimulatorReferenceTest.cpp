// The simulator dialog compared with its reference screenshots: the dialog
// with its controls opened on the bundled example job, and the 3D view
// opened, after playback and in each view preset. A change in the layout or
// in the drawing shows as a failure with a difference picture
// (tests/support/ReferenceImage.h; scripts/update-references.sh takes new
// references).
#include <gtest/gtest.h>

#include "tests/sim_dialog/KerfoDlgFixture.h"

namespace {

class SimulatorReferenceTest : public KerfoDlgTest {
protected:
    // The 3D view with the state that changes from frame to frame held still:
    // the tool's spin, the point under the mouse and the zoom (the opening
    // animation leaves the zoom of its last frame, which depends on how
    // often it painted); the status messages have faded.
    RgbImage SteadyView() {
        SimDisplay& display = *dlg_->m_pDisplay;
        EXPECT_TRUE(PumpUntil([&] { return display.overlay.messages.empty(); }, kPatienceMs));
        display.mouseWorld = GLPoint();
        display.view.zoom = 0.8;
        // The frame turns the tool by a quarter radian before drawing it.
        display.toolPreview->spinAngle = 0.25;
        return Capture().Image();
    }
};

TEST_F(SimulatorReferenceTest, TheDialogOpenedOnTheExampleJob) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    EXPECT_REFERENCE(SteadyView(), "simulator-open-view");

    // The controls, as the screen shows them; the 3D view is left out (it is
    // compared above, drawn off screen).
    EXPECT_TRUE(PumpUntil([&] { return !dlg_->m_pDisplay->repaintPending; }, kPatienceMs))
        << "the finished stock was never painted on the screen";
    Pump(200);
    const wxRect display = dlg_->m_pDisplay->GetRect();
    ImageTolerance tol;
    tol.masks.push_back({display.x, display.y, display.width, display.height});
    EXPECT_REFERENCE(CaptureWindow(dlg_), "simulator-open-dialog", tol);
}

TEST_F(SimulatorReferenceTest, TheExampleJobPlayedToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    CSimJob& job = *dlg_->Job();
    Play(100);
    ASSERT_TRUE(PumpUntil([&] { return job.m_bPause != 0; }, kPatienceMs))
        << "playback did not reach the end; at record " << job.m_index << " of " << job.m_count;
    EXPECT_REFERENCE(SteadyView(), "simulator-played-view");
}

TEST_F(SimulatorReferenceTest, EachViewPreset) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    const struct {
        int id;
        const char* name;
    } presets[] = {{IDC_VIEW_TOP, "simulator-view-top"},
                   {IDC_VIEW_SIDE, "simulator-view-side"},
                   {IDC_VIEW_FRONT, "simulator-view-front"},
                   {IDC_VIEW_ISO, "simulator-view-iso"}};
    for (const auto& preset : presets) {
        auto* button = dynamic_cast<wxRadioButton*>(dlg_->FindWindow(preset.id));
        ASSERT_NE(button, nullptr);
        button->SetValue(true);
        Click(button, wxEVT_RADIOBUTTON);
        EXPECT_REFERENCE(SteadyView(), preset.name);
    }
}

} // namespace
