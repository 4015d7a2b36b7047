// The simulator dialog while it plays: the real dialog on the stand-in host
// core, under an X display (Xvfb), a ball-nose job at speed 100 at each
// resolution asked for. Prints per resolution the 3D view's frame time, the
// steps per second of playback, the latency from a click on a control
// during playback to the control's new state being drawn, and the time from
// a click on ToolBox to the Tool Crib being drawn (both timed from the
// button's release, given through the X server). Run on demand:
//
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/kerfo-bench-dialog
//         [JOB] [--tools TABLE] [--seconds N] [--resolutions Med,Extreme]
//
// The job defaults to the shared tball-pocket job, the tool to the 1/8 in
// (3.175 mm) ball nose of its tool table, picked as a "what if" tool.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "display/crib/ToolBox.h"
#include "sim/dialog/KerfoDlg.h"
#include "tests/sim/TarskHostLink.h"
#include "tools/ToolTable.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// When a GTK widget was last drawn: its "draw" signal, connected after the
// widget's own handler. GLib is reached at run time: wx links it, and its
// headers are not needed for this.
class DrawWatch {
public:
    explicit DrawWatch(wxWindow* window) {
        using Connect = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
        static auto connect =
            reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
        widget_ = window->GetHandle();
        if (connect != nullptr && widget_ != nullptr)
            id_ = connect(widget_, "draw", reinterpret_cast<void (*)()>(&DrawWatch::OnDraw), this,
                          nullptr, 1 /* G_CONNECT_AFTER */);
    }
    ~DrawWatch() {
        using Disconnect = void (*)(void*, unsigned long);
        static auto disconnect =
            reinterpret_cast<Disconnect>(dlsym(RTLD_DEFAULT, "g_signal_handler_disconnect"));
        if (disconnect != nullptr && id_ != 0)
            disconnect(widget_, id_);
    }
    DrawWatch(const DrawWatch&) = delete;
    DrawWatch& operator=(const DrawWatch&) = delete;

    bool Connected() const { return id_ != 0; }
    // Draws since the mark.
    int draws = 0;
    Clock::time_point lastDraw;
    // Called at each draw, as it happens.
    std::function<void()> onDraw;

private:
    static int OnDraw(void* /*widget*/, void* /*cairo*/, void* self) {
        auto* watch = static_cast<DrawWatch*>(self);
        ++watch->draws;
        watch->lastDraw = Clock::now();
        if (watch->onDraw)
            watch->onDraw();
        return 0;
    }
    void* widget_ = nullptr;
    unsigned long id_ = 0;
};

class Pump {
public:
    Pump() : loop_(new wxGUIEventLoop), activator_(new wxEventLoopActivator(loop_.get())) {}
    ~Pump() {
        activator_.reset();
        loop_.reset();
    }
    template <class Done> bool Until(Done done, double ms) {
        const Clock::time_point t0 = Clock::now();
        while (MsSince(t0) < ms) {
            if (done())
                return true;
            loop_->DispatchTimeout(5);
            wxTheApp->ProcessPendingEvents();
        }
        return done();
    }

private:
    std::unique_ptr<wxGUIEventLoop> loop_;
    std::unique_ptr<wxEventLoopActivator> activator_;
};

// A user's click through the X server: pointer, press and release come from
// a connection of their own while the dialog's loop runs on, as they do from
// a mouse. (wx's in-process simulator runs the loop itself between the
// events and waits for them, which would count its own waits as latency.)
// libX11 and libXtst are reached at run time: wx links them.
class XClicker {
public:
    XClicker() {
        open_ = reinterpret_cast<Open>(dlsym(RTLD_DEFAULT, "XOpenDisplay"));
        close_ = reinterpret_cast<Close>(dlsym(RTLD_DEFAULT, "XCloseDisplay"));
        flush_ = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
        motion_ = reinterpret_cast<Motion>(dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<FakeButton>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
        if (open_ && close_ && flush_ && motion_ && button_)
            display_ = open_(nullptr);
    }
    ~XClicker() {
        if (display_ != nullptr)
            close_(display_);
    }
    XClicker(const XClicker&) = delete;
    XClicker& operator=(const XClicker&) = delete;

    bool Ready() const { return display_ != nullptr; }
    void MoveOver(wxWindow* window) {
        const wxRect r = window->GetScreenRect();
        motion_(display_, -1, r.x + r.width / 2, r.y + r.height / 2, 0);
        flush_(display_);
    }
    void Button(bool press, unsigned button = 1) {
        button_(display_, button, press ? 1 : 0, 0);
        flush_(display_);
    }
    void MoveTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }

private:
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    using Flush = int (*)(void*);
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using FakeButton = int (*)(void*, unsigned, int, unsigned long);
    Open open_ = nullptr;
    Close close_ = nullptr;
    Flush flush_ = nullptr;
    Motion motion_ = nullptr;
    FakeButton button_ = nullptr;
    void* display_ = nullptr;
};

struct Figures {
    double frameMs = 0;
    double dragMs = -1;
    long triangles = 0;
    double stepsPerSecond = 0;
    double framesPerSecond = 0;
    std::vector<double> clickMs;
    double cribMs = -1;
    long cribFramesBefore = -1;
};

// The Tool Crib as it opens: when it is first drawn, and how many 3D frames
// were painted before; then it is cancelled.
class CribWatch : public wxEventFilter {
public:
    explicit CribWatch(SimDisplay& display) : display_(display) { wxEvtHandler::AddFilter(this); }
    ~CribWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_SHOW && crib_ == nullptr) {
            if (auto* crib = dynamic_cast<CToolBox*>(event.GetEventObject())) {
                crib_ = crib;
                framesAtShow_ = display_.framesPainted;
                watch_ = std::make_unique<DrawWatch>(crib);
                // The 3D frames finished before the crib's first draw,
                // counted when it draws (a poll comes later).
                watch_->onDraw = [this] {
                    if (framesBefore < 0)
                        framesBefore = display_.framesPainted - framesAtShow_;
                };
                crib->CallAfter([this] { Poll(); });
            }
        }
        return Event_Skip;
    }
    Clock::time_point clicked;
    double drawnMs = -1;
    long framesBefore = -1;
    bool done = false;

private:
    void Poll() {
        if (watch_->draws > 0 && drawnMs < 0) {
            drawnMs = std::chrono::duration<double, std::milli>(watch_->lastDraw - clicked).count();
        }
        if (drawnMs >= 0 || MsSince(clicked) > 120000) {
            watch_.reset();
            crib_->EndModal(wxID_CANCEL);
            done = true;
            return;
        }
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        timer_.StartOnce(2);
    }
    SimDisplay& display_;
    CToolBox* crib_ = nullptr;
    long framesAtShow_ = 0;
    std::unique_ptr<DrawWatch> watch_;
    wxTimer timer_;
};

Figures Measure(TarskHostLink& host, const std::string& tools, int resolution, double seconds) {
    Figures out;
    Pump pump;
    g_toolCrib.clear();
    auto* dlg = new CKerfoDlg(nullptr, host, KERFO_HOST_DIR);
    dlg->Show();
    dlg->InitDialog();
    SimDisplay& display = *dlg->m_pDisplay;
    CSimJob& job = *dlg->Job();
    pump.Until([&] { return display.framesPainted > 0; }, 60000);

    // The ball nose as a "what if" tool, then the resolution.
    std::vector<CToolClass> crib;
    if (!importToolTable(tools, crib) || crib.empty()) {
        std::fprintf(stderr, "no tools in %s\n", tools.c_str());
        std::exit(2);
    }
    g_toolCrib = crib;
    job.m_bWhatIf = 1;
    dlg->UpdateData(false);
    job.OnToolBoxClosed(0);
    dlg->m_resolutionCombo->SetSelection(resolution);
    job.OnReset();
    pump.Until([&] { return !display.stock.building && display.stock.buildProgress >= 0.98; },
               600000);

    // Steps: the points the ticks hand to the stock (a timer event may run
    // several ticks when it comes late).
    const std::uint64_t steps0 = job.StepsPlayed();
    job.OnSpeed(100);
    job.m_bPause = 0;
    dlg->UpdateData(false);
    job.OnPause();

    const long frames0 = display.framesPainted;
    const Clock::time_point t0 = Clock::now();
    pump.Until([&] { return job.m_bPause != 0; }, seconds * 1000 / 2);

    // A click as a user gives it: the pointer rests on the control and the
    // button is held a moment; the control acts on the release, from which
    // the figures are timed.
    XClicker clicker;
    if (!clicker.Ready()) {
        std::fprintf(stderr, "no X test extension\n");
        std::exit(2);
    }
    const auto click = [&](wxWindow* window) {
        clicker.MoveOver(window);
        pump.Until([] { return false; }, 150);
        clicker.Button(true);
        pump.Until([] { return false; }, 60);
        clicker.Button(false);
        return Clock::now();
    };

    // Clicks on HideToolPath during playback: from the click to the box
    // drawn with its new state.
    auto* box = dynamic_cast<wxCheckBox*>(dlg->FindWindow(IDC_HIDE_PATH));
    Clock::time_point toggled;
    bool hasToggled = false;
    box->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& event) {
        toggled = Clock::now();
        hasToggled = true;
        event.Skip();
    });
    for (int i = 0; i < 4 && job.m_bPause == 0; ++i) {
        DrawWatch watch(box);
        if (!watch.Connected())
            break;
        hasToggled = false;
        const Clock::time_point released = click(box);
        const bool drawn = pump.Until(
            [&] { return hasToggled && watch.draws > 0 && watch.lastDraw >= toggled; }, 120000);
        out.clickMs.push_back(
            drawn ? std::chrono::duration<double, std::milli>(watch.lastDraw - released).count()
                  : -1);
        pump.Until([] { return false; }, 300);
    }
    pump.Until([&] { return job.m_bPause != 0; }, seconds * 1000 / 2);
    const double playedMs = MsSince(t0);
    out.stepsPerSecond = static_cast<double>(job.StepsPlayed() - steps0) / (playedMs / 1000);
    out.framesPerSecond = (display.framesPainted - frames0) / (playedMs / 1000);

    // The Tool Crib opened during playback.
    if (job.m_bPause == 0) {
        CribWatch cribWatch(display);
        cribWatch.clicked = click(dlg->FindWindow(IDC_TOOLBOX));
        pump.Until([&] { return cribWatch.done; }, 180000);
        out.cribMs = cribWatch.drawnMs;
        out.cribFramesBefore = cribWatch.framesBefore;
    }

    // The frame itself, paused: the cells replayed (and compiled where the
    // last tick changed them), the tool, the path and the overlay.
    job.m_bPause = 1;
    dlg->UpdateData(false);
    pump.Until([] { return false; }, 200);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point f0 = Clock::now();
        display.PaintNow();
        times.push_back(MsSince(f0));
    }
    std::sort(times.begin(), times.end());
    out.frameMs = times[times.size() / 2];
    out.triangles = display.stock.trianglesLastDraw;

    // A trackball drag, paused: the middle button held over the view while
    // the pointer moves; each step waits for the frame it asks for.
    {
        const wxRect r = display.GetScreenRect();
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        clicker.MoveTo(cx, cy);
        pump.Until([] { return false; }, 100);
        clicker.Button(true, 2);
        pump.Until([] { return false; }, 100);
        std::vector<double> drag;
        for (int i = 1; i <= 12; ++i) {
            const long before = display.framesPainted;
            clicker.MoveTo(cx + i * 8, cy + i * 3);
            if (pump.Until([&] { return display.framesPainted > before; }, 60000))
                drag.push_back(display.Pacer().LastFrameMs());
        }
        clicker.Button(false, 2);
        pump.Until([] { return false; }, 100);
        if (!drag.empty()) {
            std::sort(drag.begin(), drag.end());
            out.dragMs = drag[drag.size() / 2];
        }
    }

    delete dlg;
    pump.Until([] { return false; }, 100);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string job = std::string(KERFO_SHARED_GCODE_DIR) + "/cncjs/tball-pocket.gcode";
    std::string tools =
        std::string(KERFO_SOURCE_DIR) + "/tests/headless/data/tball-pocket-tools.txt";
    double seconds = 20;
    std::string resolutions = "Med,Extreme";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tools" && i + 1 < argc)
            tools = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--resolutions" && i + 1 < argc)
            resolutions = argv[++i];
        else
            job = a;
    }

    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    char name[] = "kerfo-bench-dialog";
    char* wxArgv[] = {name, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    wxTheApp->OnInit();
    if (tarskLoadJob(job.c_str()) != 0) {
        std::fprintf(stderr, "cannot load %s\n", job.c_str());
        return 2;
    }
    TarskHostLink host;

    std::printf("job %s, speed 100, %.0f s of playback per resolution\n", job.c_str(), seconds);
    std::printf("%-8s %9s %8s %8s %10s %-28s %9s %9s %s\n", "res", "frame ms", "drag ms",
                "frames/s", "steps/s", "click->drawn ms", "crib ms", "triangles",
                "3D frames before crib");
    const char* names[] = {"Low", "Med", "High", "Extreme"};
    for (int r = 0; r < 4; ++r) {
        if (resolutions.find(names[r]) == std::string::npos)
            continue;
        const Figures f = Measure(host, tools, r, seconds);
        std::string clicks;
        for (double ms : f.clickMs)
            clicks += (clicks.empty() ? "" : " ") + std::to_string(static_cast<int>(ms));
        std::printf("%-8s %9.1f %8.1f %8.1f %10.0f %-28s %9.0f %9ld %ld\n", names[r], f.frameMs,
                    f.dragMs, f.framesPerSecond, f.stepsPerSecond,
                    clicks.empty() ? "-" : clicks.c_str(), f.cribMs, f.triangles,
                    f.cribFramesBefore);
        std::fflush(stdout);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
