// Entry points, the GUI thread and its application.
#include "plugin/PluginShell.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <wx/init.h>
#include <wx/log.h>

#include "host/core/SimulatorControl.h"
#include "plugin/HostCore.h"
#include "plugin/KerfoEntryPoints.h"
#include "plugin/KerfoPlugin.h"

namespace {

constexpr double kPluginVersion = 1.016;

// Start-up lock: held only while the GUI thread is started or stopped.
std::mutex g_startLock;
std::thread g_guiThread;

// Written on the GUI thread, polled by host threads.
std::atomic<bool> g_ready{false};
std::atomic<wxTarskSimPluginDLLApp*> g_app{nullptr};
std::atomic<CKerfoPlugin*> g_slots[kKerfoSlotCount];
std::atomic<bool> g_done[kKerfoSlotCount];

bool ValidIndex(int index) {
    return index >= 0 && index < kKerfoSlotCount;
}

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Lets zrPluginLoad wait for the GUI thread's start signal or its end,
// whichever comes first.
struct GuiStart {
    enum State { kStarting, kRunning, kEnded };
    std::mutex lock;
    std::condition_variable changed;
    State state = kStarting;

    void Set(State s) {
        {
            std::lock_guard<std::mutex> guard(lock);
            state = s;
        }
        changed.notify_all();
    }
    State WaitForStart() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return state != kStarting; });
        return state;
    }
};

int RunGuiThread(GuiStart& start) {
    // Wide arguments: wx converts narrow ones into a copy at every entry
    // (the initializer's and wxEntry's), and the first copy would be lost at
    // every start of the thread.
    static wchar_t programName[] = L"kerfo";
    int argc = 1;
    wchar_t* argv[] = {programName, nullptr};
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        // wx counts a failed start as a start; without this the next attempt
        // in this process would run without an application object.
        wxUninitialize();
        return 0;
    }
    if (wxTheApp == nullptr)
        return 0;
    start.Set(GuiStart::kRunning);
    wxEntry(argc, argv);
    return 1;
}

void GuiThreadMain(std::shared_ptr<GuiStart> start) {
    RunGuiThread(*start);
    start->Set(GuiStart::kEnded);
}

// A failed check inside wx would otherwise open a modal message box, which
// nobody can close on a machine without a screen.
void LogAssertToHost(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    CKerfoPlugin::LogToHost(wxString::Format("Kerfo: wx check failed in %s (%s:%d): %s %s", func,
                                             file, line, cond, msg));
}

// wx's own error and warning messages go to the host log instead of message boxes.
class CHostLogTarget : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override {
        if (level <= wxLOG_Warning)
            CKerfoPlugin::LogToHost("Kerfo: " + msg);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Events

wxDEFINE_EVENT(EVT_PLUGIN_INIT, wxCommandEvent);
wxDEFINE_EVENT(EVT_PLUGIN_CLEANUP, wxCommandEvent);
wxDEFINE_EVENT(EVT_PLUGIN_DIAG, wxCommandEvent);
wxDEFINE_EVENT(EVT_PLUGIN_MSG, zrMsgEvent);
const int ID_TERMINATE = wxNewId();

wxIMPLEMENT_DYNAMIC_CLASS(zrMsgEvent, wxEvent);

zrMsgEvent::zrMsgEvent() : instance(-1), message(-1), param1(-1), param2(-1) {}

zrMsgEvent::zrMsgEvent(wxEventType type, int winid, int instance_, int message_, int param1_,
                       int param2_)
    : wxEvent(winid, type), instance(instance_), message(message_), param1(param1_),
      param2(param2_) {}

zrMsgEvent::zrMsgEvent(const zrMsgEvent& other)
    : wxEvent(other), instance(other.instance), message(other.message), param1(other.param1),
      param2(other.param2) {}

// ---------------------------------------------------------------------------
// The application of the GUI thread

// clang-format off
wxBEGIN_EVENT_TABLE(wxTarskSimPluginDLLApp, wxApp)
    EVT_COMMAND(wxID_ANY, EVT_PLUGIN_INIT, wxTarskSimPluginDLLApp::OnPluginInit)
    EVT_COMMAND(wxID_ANY, EVT_PLUGIN_CLEANUP, wxTarskSimPluginDLLApp::OnPluginCleanup)
    wx__DECLARE_EVT1(EVT_PLUGIN_MSG, wxID_ANY, zrMsgEventHandler(wxTarskSimPluginDLLApp::OnPluginMsg))
    EVT_COMMAND(wxID_ANY, EVT_PLUGIN_DIAG, wxTarskSimPluginDLLApp::OnPluginDiag)
wxEND_EVENT_TABLE()

wxIMPLEMENT_APP_NO_MAIN(wxTarskSimPluginDLLApp);
// clang-format on

wxTarskSimPluginDLLApp::wxTarskSimPluginDLLApp() {
    // The loop must keep running while the plug-in has no window at all.
    SetExitOnFrameDelete(false);
    Bind(wxEVT_THREAD, &wxTarskSimPluginDLLApp::OnTerminate, this, ID_TERMINATE);
    m_previousAssertHandler = wxSetAssertHandler(LogAssertToHost);
    g_app.store(this);
}

wxTarskSimPluginDLLApp::~wxTarskSimPluginDLLApp() {
    g_app.store(nullptr);
    wxSetAssertHandler(m_previousAssertHandler);
}

bool wxTarskSimPluginDLLApp::OnInit() {
    // wx deletes the active log target when it shuts down.
    delete wxLog::SetActiveTarget(new CHostLogTarget);
    g_ready.store(true);
    return true;
}

int wxTarskSimPluginDLLApp::OnExit() {
    g_ready.store(false);
    return wxApp::OnExit();
}

bool wxTarskSimPluginDLLApp::DeferWhileModal(const wxEvent& event) {
    if (!m_modal)
        return false;
    m_deferred.emplace_back(event.Clone());
    return true;
}

void wxTarskSimPluginDLLApp::RequeueDeferred() {
    std::vector<std::unique_ptr<wxEvent>> deferred;
    deferred.swap(m_deferred);
    for (auto& event : deferred)
        QueueEvent(event.release());
}

void wxTarskSimPluginDLLApp::OnPluginInit(wxCommandEvent& event) {
    if (DeferWhileModal(event))
        return;
    // Only host instance 0 is served.
    if (event.GetInt() != 0 || g_slots[0].load() != nullptr)
        return;
    g_slots[0].store(new CKerfoPlugin(0, static_cast<int>(event.GetExtraLong())));
    // A new instance needs its own clean-up to be waited for.
    g_done[0].store(false);
}

void wxTarskSimPluginDLLApp::OnPluginCleanup(wxCommandEvent& event) {
    if (DeferWhileModal(event))
        return;
    const int index = event.GetInt();
    if (!ValidIndex(index))
        return;
    delete g_slots[index].exchange(nullptr);
    g_done[index].store(true);
}

void wxTarskSimPluginDLLApp::OnPluginMsg(zrMsgEvent& event) {
    // The host's controls are for the simulator that runs now: never deferred.
    if (IsSimulatorControl(event.message)) {
        if (CKerfoPlugin* plugin = KerfoSlot(event.instance))
            plugin->ControlSimulator(event.message, event.param1);
        return;
    }
    if (DeferWhileModal(event))
        return;
    if (event.message != 101)
        return;
    CKerfoPlugin* plugin = KerfoSlot(event.instance);
    if (plugin == nullptr)
        return;
    m_modal = true;
    plugin->OpenSimulator();
    m_modal = false;
    RequeueDeferred();
}

void wxTarskSimPluginDLLApp::OnPluginDiag(wxCommandEvent& event) {
    if (DeferWhileModal(event))
        return;
    if (CKerfoPlugin* plugin = KerfoSlot(event.GetInt()))
        plugin->FireSimulator();
}

void wxTarskSimPluginDLLApp::OnTerminate(wxThreadEvent& event) {
    if (DeferWhileModal(event))
        return;
    ExitMainLoop();
}

wxTarskSimPluginDLLApp* KerfoGuiApp() {
    return g_app.load();
}

void PostToGui(const wxEvent& event) {
    if (wxTarskSimPluginDLLApp* app = g_app.load())
        app->AddPendingEvent(event);
}

CKerfoPlugin* KerfoSlot(int index) {
    return ValidIndex(index) ? g_slots[index].load() : nullptr;
}

// ---------------------------------------------------------------------------
// Entry points

namespace {
// A request for the GUI thread: identifier -1, the integer and extra long given.
void PostCommand(wxEventType type, int integer, long extraLong = 0) {
    wxCommandEvent event(type, -1);
    event.SetInt(integer);
    event.SetExtraLong(extraLong);
    PostToGui(event);
}
} // namespace

extern "C" {

int zrPluginLoad(int pluginId) {
    {
        std::lock_guard<std::mutex> lock(g_startLock);
        if (!g_guiThread.joinable()) {
            auto start = std::make_shared<GuiStart>();
            try {
                g_guiThread = std::thread(GuiThreadMain, start);
            } catch (const std::system_error&) {
                return kKerfoGuiThreadNotStarted;
            }
            if (start->WaitForStart() == GuiStart::kEnded) {
                // The thread gave up before its loop could run (no display,
                // for one); a later call tries again.
                g_guiThread.join();
                return kKerfoGuiThreadNotStarted;
            }
        }
    }
    char version[32];
    std::snprintf(version, sizeof version, "Ver: %.4f", kPluginVersion);
    TheHostCore().zrPluginRegister(pluginId, "Kerfo developers",
                                   "Kerfo GCode Job Simulator: plays the loaded job back on a "
                                   "virtual stock block",
                                   version, -1);
    return kKerfoOk;
}

int zrPluginInit(int hostInstance, int pluginId) {
    // Only instance 0 is ever created: waiting for any other would never end.
    if (hostInstance != 0)
        return kKerfoBadInstance;
    while (!g_ready.load())
        Sleep(10);
    PostCommand(EVT_PLUGIN_INIT, hostInstance, pluginId);
    while (g_slots[hostInstance].load() == nullptr)
        Sleep(10);
    return kKerfoOk;
}

int zrPluginCleanup(int index) {
    if (!ValidIndex(index))
        return kKerfoBadInstance;
    PostCommand(EVT_PLUGIN_CLEANUP, index);
    while (!g_done[index].load())
        Sleep(50);
    return kKerfoOk;
}

int zrPluginDiag(int index) {
    if (!ValidIndex(index))
        return kKerfoOk;
    PostCommand(EVT_PLUGIN_DIAG, index);
    return kKerfoOk;
}

int zrPluginMsg(int index, int message, int param1, int param2) {
    if (CKerfoPlugin* plugin = KerfoSlot(index))
        return plugin->PluginMsg(message, param1, param2);
    return kKerfoOk;
}

int zrPluginAsyncMsg(int index, int message, int param1, int param2) {
    if (CKerfoPlugin* plugin = KerfoSlot(index))
        return plugin->AsyncMsg(message, param1, param2);
    return kKerfoOk;
}

int zrGUIMsg(int index, int a, int b, int c) {
    if (CKerfoPlugin* plugin = KerfoSlot(index))
        return plugin->GuiMsg(a, b, c);
    return 0;
}

int zrPluginConfig(int /*index*/) {
    return kKerfoOk;
}

int zrPluginProbe(int /*unused*/) {
    return kKerfoOperationMissing;
}

int zrPluginUnload(int /*unused*/) {
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_guiThread.joinable()) {
        if (wxTarskSimPluginDLLApp* app = g_app.load())
            app->QueueEvent(new wxThreadEvent(wxEVT_THREAD, ID_TERMINATE));
        g_guiThread.join();
    }
    return kKerfoOk;
}

} // extern "C"
