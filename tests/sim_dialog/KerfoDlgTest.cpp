// The simulator dialog in a real window: opened on a small job read by the
// stand-in host core, its timer running, its frames read back from the
// display's own OpenGL context. The stock, the tool and the path must show;
// playback must cut the stock; the view buttons and the wheel must turn and
// zoom the view; a job that fails to load leaves a usable dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <wx/dcclient.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include "display/crib/ToolBox.h"
#include "tests/sim_dialog/KerfoDlgFixture.h"

namespace {

TEST_F(KerfoDlgTest, OpensOnAJobWithTheStockTheToolAndThePath) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    EXPECT_EQ(dlg_->GetTitle(), "Kerfo GCode Job Simulator");
    CSimJob& job = *dlg_->Job();
    EXPECT_TRUE(job.m_bJobValid);
    EXPECT_TRUE(dlg_->TimerRunning());
    EXPECT_EQ(job.m_speed, 20);
    EXPECT_EQ(dlg_->m_speedSlider->GetValue(), 20);
    EXPECT_EQ(dlg_->m_materialCombo->GetSelection(), 14);
    EXPECT_EQ(dlg_->m_resolutionCombo->GetSelection(), 1);
    EXPECT_TRUE(Box(IDC_PAUSE)->GetValue());
    for (const char* line : {"Kerfo Inits.", "Kerfo Stage1.", "Kerfo Reading Tarsk ToolPath data.",
                             "Kerfo Reading Tarsk ToolPath complete."})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_TRUE(Logged("Path Entities " + std::to_string(job.m_path.size()) + "."));
    EXPECT_TRUE(Logged("Tools Read: " + std::to_string(g_toolCrib.size())));

    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs))
        << "the stock's cells were never made";
    // Until playback starts the display shows the job's first tool.
    EXPECT_FALSE(dlg_->m_pDisplay->toolPreview->vertices.empty());
    const Frame f = Capture();
    f.Save("dialog-open.png");
    EXPECT_GT(f.Count(PathGreen), 200) << "no tool path on screen";
    EXPECT_GT(f.CountStock(), 5000) << "no stock on screen";
    EXPECT_GT(f.Count(ToolBlue), 30) << "no tool on screen";
    // The overlay's black text at the upper left.
    int dark = 0;
    for (int y = f.h - 180; y < f.h; ++y)
        for (int x = 0; x < 200; ++x)
            dark += f.At(x, y)[0] < 40 && f.At(x, y)[1] < 40 && f.At(x, y)[2] < 40;
    EXPECT_GT(dark, 100) << "no information lines";
    for (const std::string& line : host_->log)
        EXPECT_EQ(line.rfind("OpenGL error", 0), std::string::npos) << line;
}

// With no job the boxes still show the playback's state (paused), and Exit
// is the button that Enter presses.
TEST_F(KerfoDlgTest, TheControlsShowTheStateFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(Open(nullptr));
    EXPECT_NE(dlg_->Job()->m_bPause, 0);
    EXPECT_TRUE(Box(IDC_PAUSE)->GetValue());
    EXPECT_FALSE(Box(IDC_REVERSE)->GetValue());
    EXPECT_EQ(dlg_->GetDefaultItem(), dlg_->FindWindow(IDC_EXIT));
}

// Every control's text fully shows with the platform's theme and font: each
// control has at least the room it asks for, none overlaps another, all lie
// inside the dialog, and the view buttons inside their group box.
TEST_F(KerfoDlgTest, EveryControlHasRoomForItsText) {
    ASSERT_NO_FATAL_FAILURE(Open(nullptr));
    const wxSize client = dlg_->GetClientSize();
    std::vector<wxWindow*> controls;
    wxWindow* group = nullptr;
    for (wxWindow* child : dlg_->GetChildren()) {
        if (child == dlg_->m_pDisplay || !child->IsShown())
            continue;
        if (dynamic_cast<wxStaticBox*>(child) != nullptr)
            group = child;
        controls.push_back(child);
    }
    ASSERT_NE(group, nullptr);
    auto name = [](wxWindow* w) {
        return wxString(w->GetClassInfo()->GetClassName()).ToStdString() + " \"" +
               w->GetLabel().ToStdString() + "\" at " + std::to_string(w->GetRect().x) + "," +
               std::to_string(w->GetRect().y) + " " + std::to_string(w->GetRect().width) + "x" +
               std::to_string(w->GetRect().height);
    };
    for (wxWindow* w : controls) {
        // A button asks for the theme's default width; its text needs only
        // what an exactly fitting button of that text asks for.
        wxSize best = w->GetBestSize();
        if (dynamic_cast<wxButton*>(w) != nullptr) {
            auto* fit = new wxButton(dlg_, wxID_ANY, w->GetLabel(), wxDefaultPosition,
                                     wxDefaultSize, wxBU_EXACTFIT);
            best = fit->GetBestSize();
            fit->Destroy();
        }
        const wxRect r = w->GetRect();
        EXPECT_GE(r.width, best.x) << name(w) << " wants " << best.x << " wide";
        EXPECT_GE(r.height, best.y) << name(w) << " wants " << best.y << " high";
        EXPECT_TRUE(wxRect(client).Contains(r)) << name(w) << " leaves the dialog";
        if (dynamic_cast<wxRadioButton*>(w) != nullptr) {
            // Inside the box's frame, below its caption.
            wxRect inside = group->GetRect();
            inside.Deflate(1);
            EXPECT_TRUE(inside.Contains(r)) << name(w) << " leaves " << name(group);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            wxWindow* a = controls[i];
            wxWindow* b = controls[j];
            if (a == group || b == group)
                continue;
            EXPECT_FALSE(a->GetRect().Intersects(b->GetRect()))
                << name(a) << " overlaps " << name(b);
        }
    // Nothing but the view buttons inside the group box.
    for (wxWindow* w : controls) {
        const bool inGroup = w == group || dynamic_cast<wxRadioButton*>(w) != nullptr;
        EXPECT_TRUE(inGroup || !w->GetRect().Intersects(group->GetRect()))
            << name(w) << " overlaps " << name(group);
    }
}

// The zoom scales the model and must not scale the light on it: the stock's
// top has one colour at every zoom, for the materials that showed it most.
TEST_F(KerfoDlgTest, TheMaterialLooksTheSameAtEveryZoom) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    SimDisplay& display = *dlg_->m_pDisplay;
    Box(IDC_HIDE_PATH)->SetValue(true);
    Click(Box(IDC_HIDE_PATH), wxEVT_CHECKBOX);
    auto* top = dynamic_cast<wxRadioButton*>(dlg_->FindWindow(IDC_VIEW_TOP));
    top->SetValue(true);
    Click(top, wxEVT_RADIOBUTTON);
    // The mean colour of a patch at the window's centre, the middle of the
    // stock's uncut top.
    auto centre = [&](double zoom) {
        display.view.zoom = zoom;
        const Frame f = Capture();
        double sum[3] = {0, 0, 0};
        for (int y = f.h / 2 - 4; y <= f.h / 2 + 4; ++y)
            for (int x = f.w / 2 - 4; x <= f.w / 2 + 4; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += f.At(x, y)[c] / 81.0;
        return std::vector<double>(sum, sum + 3);
    };
    for (int material : {4, 8, 14}) { // Ruby, Chrome, Green Plastic
        dlg_->m_materialCombo->SetSelection(material);
        Click(dlg_->m_materialCombo, wxEVT_CHOICE);
        const std::vector<double> near = centre(0.8);
        const std::vector<double> close = centre(4.0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(near[c], close[c], 6.0) << "material " << material << " channel " << c;
    }
}

// A heavy frame is painted in slices: each draws part of the stock into the
// back buffer, the last one shows the whole frame, the same as one paint.
TEST_F(KerfoDlgTest, AFramePaintedInSlicesShowsTheWholeScene) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(
        PumpUntil([&] { return Ready() && !dlg_->m_pDisplay->FrameInProgress(); }, kPatienceMs));
    SimDisplay& display = *dlg_->m_pDisplay;
    const long frames = display.framesPainted;
    display.toolPreview->spinAngle = 0.25;
    int slices = 0;
    do {
        display.PaintSlice(0.0); // every slice over budget at once
        ++slices;
    } while (display.FrameInProgress() && slices < 10000);
    EXPECT_GE(slices, 32) << "a thirty-second of the stock a slice";
    EXPECT_EQ(display.framesPainted, frames + 1);
    const RgbImage onScreen = CaptureWindow(&display);

    display.toolPreview->spinAngle = 0.25;
    const RgbImage whole = Capture().Image();
    ImageTolerance tol;
    const ImageComparison same = reference_image::Compare(onScreen, whole, tol, nullptr);
    EXPECT_TRUE(same.matched) << same.message;
}

// The Tool Crib opened during playback is drawn before the 3D view paints
// its next frame, even on a slow machine (every tick's work outlasting the
// timer's period).
TEST_F(KerfoDlgTest, TheToolCribOpenedDuringPlaybackIsDrawnFirst) {
    ASSERT_NO_FATAL_FAILURE(PlayOnASlowMachine());
    SimDisplay& display = *dlg_->m_pDisplay;

    // Watches the crib from its showing to its first paint, then cancels it.
    struct CribWatch : wxEventFilter {
        SimDisplay& display;
        long framesAtShow = -1;
        long framesAtPaint = -1;
        wxTimer timer;
        explicit CribWatch(SimDisplay& d) : display(d) { wxEvtHandler::AddFilter(this); }
        ~CribWatch() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override {
            auto* crib = dynamic_cast<CToolBox*>(event.GetEventObject());
            if (crib == nullptr || event.GetEventType() != wxEVT_SHOW || framesAtShow >= 0)
                return Event_Skip;
            framesAtShow = display.framesPainted;
            crib->Bind(wxEVT_PAINT, [this](wxPaintEvent& paint) {
                if (framesAtPaint < 0)
                    framesAtPaint = display.framesPainted;
                paint.Skip();
            });
            const auto start = std::chrono::steady_clock::now();
            timer.Bind(wxEVT_TIMER, [this, crib, start](wxTimerEvent&) {
                if (framesAtPaint >= 0 || std::chrono::steady_clock::now() - start >
                                              std::chrono::milliseconds(kPatienceMs))
                    crib->EndModal(wxID_CANCEL);
                else
                    timer.StartOnce(10);
            });
            timer.StartOnce(10);
            return Event_Skip;
        }
    } watch(display);
    Click(dlg_->FindWindow(IDC_TOOLBOX), wxEVT_BUTTON);
    ASSERT_GE(watch.framesAtShow, 0) << "the Tool Crib was not shown";
    ASSERT_GE(watch.framesAtPaint, 0) << "the Tool Crib was never drawn";
    EXPECT_EQ(watch.framesAtPaint, watch.framesAtShow)
        << "the 3D view painted " << watch.framesAtPaint - watch.framesAtShow
        << " frames before the Tool Crib was drawn";
}

// A window that counts its paints.
class PaintCounter : public wxWindow {
public:
    explicit PaintCounter(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            ++paints;
        });
    }
    int paints = 0;
};

// While the job plays the rest of the screen is drawn too: a window opened
// during playback is painted before the 3D view's next frame but one (the
// playback used to take every moment of the event loop when its ticks took
// longer than their period, and such a window stayed blank until the job
// ended).
TEST_F(KerfoDlgTest, OtherWindowsAreDrawnWhilePlaying) {
    ASSERT_NO_FATAL_FAILURE(PlayOnASlowMachine());
    CSimJob& job = *dlg_->Job();
    SimDisplay& display = *dlg_->m_pDisplay;

    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "beside the simulator", wxPoint(20, 20), wxSize(200, 150));
    auto* counter = new PaintCounter(frame);
    frame->Show();
    const long framesBefore = display.framesPainted;
    PumpUntil([&] { return counter->paints > 0 || display.framesPainted >= framesBefore + 2; },
              kPatienceMs);
    EXPECT_GT(counter->paints, 0) << "not drawn while the 3D view painted "
                                  << display.framesPainted - framesBefore << " frames";
    EXPECT_EQ(job.m_bPause, 0) << "the job ended before the window was drawn";
    frame->Destroy();
    Pump(50);
}

TEST_F(KerfoDlgTest, PlaybackCutsTheStock) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    CSimJob& job = *dlg_->Job();
    const Frame before = Capture();

    // Full speed from the keyboard: End, then the key's release ends the change.
    wxKeyEvent end(wxEVT_KEY_DOWN);
    end.m_keyCode = WXK_END;
    dlg_->m_speedSlider->GetEventHandler()->ProcessEvent(end);
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = WXK_END;
    dlg_->m_speedSlider->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(job.m_speed, 100);

    Box(IDC_PAUSE)->SetValue(false);
    Click(Box(IDC_PAUSE), wxEVT_CHECKBOX);
    EXPECT_EQ(job.m_bPause, 0);
    ASSERT_TRUE(PumpUntil([&] { return job.m_bPause != 0; }, kPatienceMs))
        << "playback did not reach the end; at record " << job.m_index << " of " << job.m_count;
    EXPECT_TRUE(Box(IDC_PAUSE)->GetValue()) << "the end of the job shows in the Pause box";
    Pump(200);

    const ZMap* grid = dlg_->m_pDisplay->stock.zmap.get();
    ASSERT_NE(grid, nullptr);
    int deep = 0;
    for (float d : grid->depthCopy)
        deep += grid->HeightOf(d) < -1.5;
    EXPECT_GT(deep, 1000) << "the pocket was not cut into the depth grid";
    int lowered = 0;
    for (const auto& cell : dlg_->m_pDisplay->stock.cells)
        for (const GLPoint& p : cell->points)
            lowered += p.z() < -1.5;
    EXPECT_GT(lowered, 100) << "the cells do not show the cut";

    const Frame after = Capture();
    after.Save("dialog-cut.png");
    EXPECT_GT(after.Differences(before), 2000) << "the cut does not show on screen";
}

// The bundled example job on screen: playback goes past line 10 of the file
// and cuts into the stock, however long that takes on a busy machine.
// KERFO_TEST_PLAY_SECONDS plays on for that long afterwards (to watch it, or
// to take a picture of the screen meanwhile).
TEST_F(KerfoDlgTest, TheExamplePocketPlays) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    CSimJob& job = *dlg_->Job();
    Play(100);
    EXPECT_TRUE(PumpUntil([&] { return job.m_cur.fileLine > 10 && CutDepthCount(-0.5) > 100; },
                          kPatienceMs))
        << "playback reached file line " << job.m_cur.fileLine << " and cut " << CutDepthCount(-0.5)
        << " grid pixels";
    if (const char* seconds = std::getenv("KERFO_TEST_PLAY_SECONDS"))
        Pump(std::atoi(seconds) * 1000);
    Capture().Save("dialog-pocket.png");
}

TEST_F(KerfoDlgTest, ViewButtonsTurnAndTheWheelZooms) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    SimDisplay& display = *dlg_->m_pDisplay;
    const Frame iso = Capture();

    auto* front = dynamic_cast<wxRadioButton*>(dlg_->FindWindow(IDC_VIEW_FRONT));
    front->SetValue(true);
    Click(front, wxEVT_RADIOBUTTON);
    EXPECT_EQ(dlg_->m_view, 3);
    const double zoom = display.view.zoom;
    const Frame top = Capture();
    top.Save("dialog-front.png");
    EXPECT_GT(top.Differences(iso), 2000);
    EXPECT_DOUBLE_EQ(display.view.zoom, zoom) << "a preset only turns";

    // Face on, the stock is a 40 x 30 rectangle around the window's centre
    // (rows and columns mostly of stock; the tool's few bright pixels at the
    // corner do not count).
    std::vector<int> rows(top.h), columns(top.w);
    for (int y = 0; y < top.h; ++y)
        for (int x = 0; x < top.w; ++x)
            if (top.Stock(x, y)) {
                ++rows[y];
                ++columns[x];
            }
    auto span = [](const std::vector<int>& counts, int& lo, int& hi) {
        lo = -1;
        hi = -1;
        for (int i = 0; i < static_cast<int>(counts.size()); ++i)
            if (counts[i] > 100) {
                lo = lo < 0 ? i : lo;
                hi = i;
            }
    };
    int x0, x1, y0, y1;
    span(columns, x0, x1);
    span(rows, y0, y1);
    ASSERT_GT(x1, x0);
    ASSERT_GT(y1, y0);
    EXPECT_NEAR(static_cast<double>(x1 - x0) / (y1 - y0), 40.0 / 30.0, 0.05);
    EXPECT_NEAR((x0 + x1) / 2.0, top.w / 2.0, 4);
    EXPECT_NEAR((y0 + y1) / 2.0, top.h / 2.0, 4);
    // The window's centre picks the middle of the job.
    const GLPoint centre = display.PickPoint(top.w / 2, top.h / 2);
    EXPECT_NEAR(centre.x(), 20, 0.5);
    EXPECT_NEAR(centre.y(), 15, 0.5);

    // The wheel over the dialog zooms the display.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    dlg_->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_NEAR(display.view.zoom, zoom * 1.1, 1e-9);
    const Frame zoomed = Capture();
    EXPECT_GT(zoomed.CountStock(), top.CountStock() * 1.1);

    auto* iso0 = dynamic_cast<wxRadioButton*>(dlg_->FindWindow(IDC_VIEW_ISO));
    iso0->SetValue(true);
    Click(iso0, wxEVT_RADIOBUTTON);
    EXPECT_EQ(dlg_->m_view, 0);
}

// A mouse event as the platform delivers it to the display.
void Mouse(wxWindow* target, wxEventType type, int x, int y, bool ctrl = false,
           bool shift = false) {
    wxMouseEvent event(type);
    event.SetEventObject(target);
    event.m_x = x;
    event.m_y = y;
    event.m_controlDown = ctrl;
    event.m_shiftDown = shift;
    event.m_rightDown = type == wxEVT_RIGHT_DOWN;
    target->GetEventHandler()->ProcessEvent(event);
}

TEST_F(KerfoDlgTest, TheMouseShiftsTurnsAndZoomsTheView) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    SimDisplay& display = *dlg_->m_pDisplay;
    Capture(); // the matrices of the current view
    const int cx = display.viewportW / 2;
    const int cy = display.viewportH / 2;

    // A move updates the overlay's model point under the mouse.
    Mouse(&display, wxEVT_MOTION, cx, cy);
    const GLPoint under = display.mouseWorld;
    EXPECT_EQ(under, display.PickPoint(cx, cy));

    // Right-drag: the grabbed model point follows the mouse.
    Mouse(&display, wxEVT_RIGHT_DOWN, cx, cy);
    Mouse(&display, wxEVT_MOTION, cx + 60, cy + 25);
    Mouse(&display, wxEVT_RIGHT_UP, cx + 60, cy + 25);
    EXPECT_FALSE(display.panning);
    Capture();
    const GLPoint moved = display.PickPoint(cx + 60, cy + 25);
    EXPECT_NEAR(moved.x(), under.x(), 0.05);
    EXPECT_NEAR(moved.y(), under.y(), 0.05);
    EXPECT_NEAR(moved.z(), under.z(), 0.05);

    // Shift and left drag 100 pixels up: zoom grows by 1.
    const double zoom = display.view.zoom;
    Mouse(&display, wxEVT_LEFT_DOWN, cx, cy, false, true);
    Mouse(&display, wxEVT_MOTION, cx, cy - 100);
    Mouse(&display, wxEVT_LEFT_UP, cx, cy - 100);
    EXPECT_NEAR(display.view.zoom, zoom + 1, 1e-9);

    // Middle drag turns.
    const unitquaternion before = display.view.ball.orientation;
    Mouse(&display, wxEVT_MIDDLE_DOWN, cx, cy);
    Mouse(&display, wxEVT_MOTION, cx + 80, cy + 40);
    Mouse(&display, wxEVT_MIDDLE_UP, cx + 80, cy + 40);
    const unitquaternion after = display.view.ball.orientation;
    EXPECT_GT(std::fabs(after.s - before.s) + std::fabs(after.x() - before.x()) +
                  std::fabs(after.y() - before.y()) + std::fabs(after.z() - before.z()),
              0.05);

    // A double click goes home: the preset's orientation, zoom 1, no shift.
    Mouse(&display, wxEVT_LEFT_DCLICK, cx, cy);
    EXPECT_DOUBLE_EQ(display.view.zoom, 1.0);
    EXPECT_DOUBLE_EQ(display.view.pan[0], 0.0);
    EXPECT_DOUBLE_EQ(display.view.pan[1], 0.0);
    EXPECT_FLOAT_EQ(display.view.ball.orientation.s, display.view.homeOrientation.s);
    EXPECT_FLOAT_EQ(display.view.ball.orientation.x(), display.view.homeOrientation.x());
}

TEST_F(KerfoDlgTest, HideToolPathAndMaterialChangeTheFrame) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
    const Frame shown = Capture();
    shown.Save("dialog-path.png");
    ASSERT_GT(shown.Count(PathGreen), 200);
    Box(IDC_HIDE_PATH)->SetValue(true);
    Click(Box(IDC_HIDE_PATH), wxEVT_CHECKBOX);
    EXPECT_EQ(dlg_->m_bHidePath, 1);
    const Frame hidden = Capture();
    EXPECT_LT(hidden.Count(PathGreen), 20);

    dlg_->m_materialCombo->SetSelection(15); // "Red Plastic"
    Click(dlg_->m_materialCombo, wxEVT_CHOICE);
    EXPECT_EQ(dlg_->m_pDisplay->stock.material, 15);
    const Frame red = Capture();
    EXPECT_GT(red.Differences(hidden), 2000);
}

TEST_F(KerfoDlgTest, AFailedLoadLeavesAUsableDialog) {
    ASSERT_NO_FATAL_FAILURE(Open(nullptr));
    EXPECT_FALSE(dlg_->Job()->m_bJobValid);
    EXPECT_TRUE(Logged("Tarsk toolPath creation failed."));
    EXPECT_TRUE(Logged("Path Entities 0."));
    EXPECT_TRUE(dlg_->TimerRunning());
    // Three more ticks of the timer: each would have told it again.
    const std::uint32_t ticks = g_simTickCounter;
    ASSERT_TRUE(PumpUntil([&] { return g_simTickCounter - ticks >= 3; }, kPatienceMs));
    EXPECT_LE(std::count(host_->log.begin(), host_->log.end(),
                         std::string("Kerfo Timers disabled. Load Error..")),
              1);
    const Frame f = Capture();
    f.Save("dialog-nojob.png");
    EXPECT_LT(f.Count(PathGreen), 20);
    EXPECT_LT(f.CountStock(), 100);

    // Reset without a job changes nothing; Reload still fails and says so.
    Click(dlg_->FindWindow(IDC_RESET), wxEVT_BUTTON);
    Click(dlg_->FindWindow(IDC_RELOAD), wxEVT_BUTTON);
    EXPECT_TRUE(Logged("Tarsk ToolPath load Failed."));
    // Loading the job in the host and reloading brings it in.
    ASSERT_EQ(tarskLoadJobText(kPocket, "pocket.nc"), 0);
    Click(dlg_->FindWindow(IDC_RELOAD), wxEVT_BUTTON);
    EXPECT_TRUE(dlg_->Job()->m_bJobValid);
    EXPECT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs));
}

TEST_F(KerfoDlgTest, ClosingTheWindowEndsTheModalRun) {
    if (tarskLoadJobText(kPocket, "pocket.nc") != 0)
        FAIL();
    host_ = std::make_unique<TarskHostLink>();
    CKerfoDlg dialog(nullptr, *host_, KERFO_HOST_DIR);
    EXPECT_EQ(g_pSimDlg, &dialog);
    dialog.CallAfter([&dialog] { dialog.CallAfter([&dialog] { dialog.Close(); }); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Escape leaves it the same way.
    dialog.CallAfter([&dialog] {
        dialog.CallAfter([&dialog] {
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(&dialog);
            dialog.GetEventHandler()->ProcessEvent(escape);
        });
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_NE(dialog.Job(), nullptr) << "the dialog started when it was shown";
    EXPECT_TRUE(Logged("Kerfo Inits."));
}

} // namespace

// Paused with nothing to show, the window paints no frame of the stock; a
// turn of the view asks for one and gets it.
TEST_F(KerfoDlgTest, AnIdleWindowPaintsNoFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenExample());
    SimDisplay& display = *dlg_->m_pDisplay;
    ASSERT_TRUE(PumpUntil(
        [&] { return display.overlay.messages.empty() && !display.repaintPending; }, kPatienceMs));
    Pump(200);
    const long frames = display.framesPainted;
    Pump(1500);
    EXPECT_EQ(display.framesPainted, frames)
        << "tool in use " << display.stock.toolInUse << " asked " << display.requestedTool
        << " crib " << g_toolCrib.size() << " frame ms " << display.Pacer().LastFrameMs();
    display.SetViewPreset(1);
    EXPECT_TRUE(PumpUntil([&] { return display.framesPainted > frames; }, kPatienceMs));
}
