// The simulator dialog in a real window for the tests: a fixture that opens
// it on a job read by the stand-in host core and pumps its event loop, and a
// frame read back from the display's own OpenGL context.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/utils.h>

#include "sim/dialog/KerfoDlg.h"
#include "tests/sim/TarskHostLink.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WxTestApp.h"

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
    RgbImage Image() const { return RgbImage::FromGlRows(rgb, w, h); }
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

inline bool PathGreen(const unsigned char* p) {
    return p[0] < 40 && p[1] > 120 && p[1] < 185 && p[2] < 40;
}
// The tool's blue.
inline bool ToolBlue(const unsigned char* p) {
    return p[2] > p[0] + 50 && p[2] > p[1] + 50;
}

// How long a test waits for a condition before it gives up: long enough for a
// machine busy with builds, never a measure of speed.
constexpr int kPatienceMs = 120000;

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
        ASSERT_TRUE(PumpUntil([&] { return dlg_->m_pDisplay->framesPainted > 0; }, kPatienceMs))
            << "the display never painted";
    }

    // The bundled example job, opened and ready to play.
    void OpenExample() {
        const std::string job = std::string(KERFO_SOURCE_DIR) + "/resources/examples/pocket.nc";
        ASSERT_EQ(tarskLoadJob(job.c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(Open(""));
        ASSERT_TRUE(PumpUntil([&] { return Ready(); }, kPatienceMs))
            << "the stock's cells were never made";
    }

    // Sets the speed and clears the Pause box as a click does.
    void Play(int speed) {
        dlg_->Job()->OnSpeed(speed);
        Box(IDC_PAUSE)->SetValue(false);
        Click(Box(IDC_PAUSE), wxEVT_CHECKBOX);
    }

    // The example job playing at full speed on a slow machine: every tick's
    // work takes longer than the timer's period (as at the finer resolutions,
    // or beside a build), by a handler that runs before the dialog's.
    void PlayOnASlowMachine() {
        ASSERT_NO_FATAL_FAILURE(OpenExample());
        dlg_->Bind(wxEVT_TIMER, [](wxTimerEvent& event) {
            wxMilliSleep(12);
            event.Skip();
        });
        Play(100);
        ASSERT_TRUE(PumpUntil([&] { return dlg_->Job()->m_index > 2; }, kPatienceMs));
    }

    // Depth-grid pixels cut below the height.
    int CutDepthCount(double below) const {
        const ZMap* grid = dlg_->m_pDisplay->stock.zmap.get();
        if (grid == nullptr)
            return 0;
        int cut = 0;
        for (float d : grid->depthCopy)
            cut += grid->HeightOf(d) < below;
        return cut;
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
