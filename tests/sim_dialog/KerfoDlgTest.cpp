// The simulator dialog in a real window: opened on a small job read by the
// stand-in host core, its timer running, its frames read back from the
// display's own OpenGL context. The stock, the tool and the path must show;
// playback must cut the stock; the view buttons and the wheel must turn and
// zoom the view; a job that fails to load leaves a usable dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>

#include "sim/dialog/KerfoDlg.h"
#include "tests/sim/TarskHostLink.h"
#include "tests/support/WxTestApp.h"

namespace {

// A pocket 40 x 30 mm, 2 mm deep, with the crib's 6 mm end mill (T1).
const char kPocket[] = "G21 G90 G17\n"
                       "T1 M6\n"
                       "G0 Z5\n"
                       "G0 X0 Y0\n"
                       "G1 Z-2 F300\n"
                       "G1 X40 F800\n"
                       "G1 Y30\n"
                       "G1 X0\n"
                       "G1 Y0\n"
                       "G1 X8 Y8\n"
                       "G1 X32\n"
                       "G1 Y22\n"
                       "G1 X8\n"
                       "G1 Y8\n"
                       "G1 X16 Y15\n"
                       "G1 X24\n"
                       "G0 Z5\n";

struct Frame {
    std::vector<unsigned char> rgb;
    int w = 0;
    int h = 0;
    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    }
    template <class Pred> int Count(Pred pred) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
    // Not the background: the background's bands run across the whole
    // width, and nothing is drawn at the right edge.
    bool Scene(int x, int y) const {
        const unsigned char* p = At(x, y);
        const unsigned char* b = At(w - 1, y);
        return std::abs(p[0] - b[0]) + std::abs(p[1] - b[1]) + std::abs(p[2] - b[2]) > 40;
    }
    // The stock's lit top: bright, and not background.
    bool Stock(int x, int y) const {
        const unsigned char* p = At(x, y);
        return Scene(x, y) && p[0] > 190 && p[1] > 190 && p[2] > 190;
    }
    int CountStock() const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += Stock(x, y);
        return n;
    }
    int Differences(const Frame& o) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size() && i + 2 < o.rgb.size(); i += 3)
            n += std::abs(rgb[i] - o.rgb[i]) + std::abs(rgb[i + 1] - o.rgb[i + 1]) +
                     std::abs(rgb[i + 2] - o.rgb[i + 2]) >
                 30;
        return n;
    }
    // Written beside the test binary for a look by eye.
    void Save(const std::string& name) const {
        wxImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = At(x, h - 1 - y);
                image.SetRGB(x, y, p[0], p[1], p[2]);
            }
        image.SaveFile(name, wxBITMAP_TYPE_PNG);
    }
};

bool PathGreen(const unsigned char* p) {
    return p[0] < 40 && p[1] > 120 && p[1] < 185 && p[2] < 40;
}
// The tool's blue.
bool ToolBlue(const unsigned char* p) {
    return p[2] > p[0] + 50 && p[2] > p[1] + 50;
}

class KerfoDlgTest : public ::testing::Test {
protected:
    void SetUp() override { g_toolCrib.clear(); }
    void TearDown() override {
        if (dlg_) {
            // Gone at once: a dialog left for idle time would keep its
            // timer running beside the next test's.
            delete dlg_;
            dlg_ = nullptr;
            Pump(50);
        }
        tarskUnloadJob();
    }

    // Opens the dialog on the job text; with null on no job, with "" on the
    // job the host holds.
    void Open(const char* text) {
        if (text == nullptr) {
            tarskUnloadJob();
        } else if (*text != '\0') {
            ASSERT_EQ(tarskLoadJobText(text, "pocket.nc"), 0);
        }
        host_ = std::make_unique<TarskHostLink>();
        dlg_ = new CKerfoDlg(nullptr, *host_, KERFO_HOST_DIR);
        dlg_->Show();
        dlg_->InitDialog();
        ASSERT_NE(dlg_->m_pDisplay, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dlg_->m_pDisplay->framesPainted > 0; }, 10000))
            << "the display never painted";
    }

    bool Ready() {
        return !dlg_->m_pDisplay->stock.building && dlg_->m_pDisplay->stock.buildProgress >= 0.98;
    }

    void Pump(int ms) { pump_.For(ms); }
    template <class Done> bool PumpUntil(Done done, int ms) { return pump_.Until(done, ms); }

    Frame Capture() {
        Frame f;
        EXPECT_TRUE(dlg_->m_pDisplay->CaptureFrame(f.rgb, f.w, f.h));
        return f;
    }

    void Click(wxWindow* control, wxEventType type) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        if (auto* box = dynamic_cast<wxCheckBox*>(control))
            event.SetInt(box->GetValue());
        control->GetEventHandler()->ProcessEvent(event);
    }

    bool Logged(const std::string& line) const {
        return std::find(host_->log.begin(), host_->log.end(), line) != host_->log.end();
    }

    wxCheckBox* Box(int id) { return dynamic_cast<wxCheckBox*>(dlg_->FindWindow(id)); }

    WxPump pump_;
    std::unique_ptr<TarskHostLink> host_;
    CKerfoDlg* dlg_ = nullptr;
};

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

    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000)) << "the stock's cells were never made";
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
}

TEST_F(KerfoDlgTest, PlaybackCutsTheStock) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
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
    ASSERT_TRUE(PumpUntil([&] { return job.m_bPause != 0; }, 60000))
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

// The bundled example job on screen: a few seconds of playback cut into
// the stock. KERFO_TEST_PLAY_SECONDS plays longer (to watch it, or to take a
// picture of the screen meanwhile).
TEST_F(KerfoDlgTest, TheExamplePocketPlays) {
    const std::string job = std::string(KERFO_SOURCE_DIR) + "/resources/examples/pocket.nc";
    ASSERT_EQ(tarskLoadJob(job.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(Open(""));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
    CSimJob& job0 = *dlg_->Job();
    job0.OnSpeed(100);
    Box(IDC_PAUSE)->SetValue(false);
    Click(Box(IDC_PAUSE), wxEVT_CHECKBOX);
    const char* seconds = std::getenv("KERFO_TEST_PLAY_SECONDS");
    if (seconds != nullptr)
        Pump(std::atoi(seconds) * 1000);
    auto cut = [&] {
        const ZMap* grid = dlg_->m_pDisplay->stock.zmap.get();
        int n = 0;
        if (grid != nullptr)
            for (float d : grid->depthCopy)
                n += grid->HeightOf(d) < -0.5;
        return n;
    };
    // However slow the machine (the sanitizer build is), playback gets there.
    EXPECT_TRUE(PumpUntil([&] { return job0.m_cur.fileLine > 10 && cut() > 100; }, 120000))
        << "playback hardly moved: line " << job0.m_cur.fileLine << ", " << cut() << " pixels cut";
    Capture().Save("dialog-pocket.png");
}

TEST_F(KerfoDlgTest, ViewButtonsTurnAndTheWheelZooms) {
    ASSERT_NO_FATAL_FAILURE(Open(kPocket));
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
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
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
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
    ASSERT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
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
    Pump(300);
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
    EXPECT_TRUE(PumpUntil([&] { return Ready(); }, 30000));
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
