/*
 * The plug-in's one instance registers itself with the host core as a device and publishes itself
 * through g_pPlugin, so the static helpers can find its host instance. Host messages from any
 * thread become events queued for the GUI thread by PostHostMessage. On the GUI thread, message
 * 101 runs the simulator dialog modally, and the simulator controls act on the open dialog.
 * g_simulatorOpen blocks a second dialog and tells ControlSimulator whether g_pSimDlg may be used.
 */
#include "plugin/KerfoPlugin.h"

#include "host/core/SimulatorControl.h"
#include "plugin/HostCore.h"
#include "plugin/PluginShell.h"
#include "plugin/PluginHostLink.h"
#include "sim/dialog/KerfoDlg.h"

CKerfoPlugin* g_pPlugin = nullptr;

namespace {
// Touched on the GUI thread only.
bool g_simulatorOpen = false;

constexpr int kOpenSimulatorMessage = 101;
} // namespace

CKerfoPlugin::CKerfoPlugin(int hostInstance, int pluginId)
    : m_hostInstance(hostInstance), m_pluginId(pluginId) {
    // Set before registering, so LogToHost from here on uses this instance's host instance instead
    // of 0.
    g_pPlugin = this;
    TheHostCore().zrDeviceRegister(m_hostInstance, m_pluginId, "Kerfo", "Job Simulator", 48, this);
}

CKerfoPlugin::~CKerfoPlugin() {
    // Cleared only while it still points here, so destroying an older instance never unsets a
    // newer one.
    if (g_pPlugin == this)
        g_pPlugin = nullptr;
}

int CKerfoPlugin::OpenSimulator() {
    if (g_simulatorOpen)
        return 1;
    // Set before ShowModal, because the modal loop keeps dispatching events and a second call must
    // return 1 at once.
    g_simulatorOpen = true;
    LogToHost(TARSK_SIMULATOR_OPENED_LINE);
    {
        // The link and the dialog live in this block, so both are destroyed before the closing
        // line is sent.
        CPluginHostLink host(TheHostCore(), m_hostInstance);
        CKerfoDlg dialog(nullptr, host, TheHostCore().TarskDir(m_hostInstance));
        dialog.ShowModal();
    }
    // The host waits for this line before it lets the plug-in go.
    LogToHost("Kerfo GCode Job Simulator closed.");
    g_simulatorOpen = false;
    return 1;
}

int CKerfoPlugin::FireSimulator() {
    PostHostMessage(m_hostInstance, kOpenSimulatorMessage, 0, 0);
    LogToHost("Firing Sim Command..");
    return 1;
}

void CKerfoPlugin::PostHostMessage(int instance, int message, int param1, int param2) {
    PostToGui(zrMsgEvent(EVT_PLUGIN_MSG, -1, instance, message, param1, param2));
}

void CKerfoPlugin::LogToHost(const wxString& text) {
    // Falls back to host instance 0 when no instance exists, as for wx log lines before init or
    // after cleanup.
    const int hostInstance = g_pPlugin != nullptr ? g_pPlugin->m_hostInstance : 0;
    TheHostCore().zrCntlSetLastError(hostInstance, text.utf8_str());
}

int CKerfoPlugin::GuiMsg(int /*a*/, int /*b*/, int /*c*/) {
    return 1;
}

int CKerfoPlugin::PluginMsg(int message, int param1, int param2) {
    if (message == 1019 || message == 1021)
        PostHostMessage(m_hostInstance, message, param1, param2);
    return 0;
}

int CKerfoPlugin::AsyncMsg(int message, int param1, int param2) {
    // The host working the simulator's controls: done on the GUI thread.
    if (IsSimulatorControl(message))
        PostHostMessage(m_hostInstance, message, param1, param2);
    return 0;
}

void CKerfoPlugin::ControlSimulator(int message, int value) {
    // g_pSimDlg is read only while the flag says a dialog runs.
    CKerfoDlg* dialog = g_simulatorOpen ? g_pSimDlg : nullptr;
    if (dialog == nullptr) {
        LogToHost("Kerfo: no simulator open; the host's control changes nothing.");
        return;
    }
    // Speed and resolution report whether the dialog accepted the value; an unknown message counts
    // as refused.
    bool done = true;
    switch (message) {
    case kSimControlPlay:
        dialog->PressPause(false);
        break;
    case kSimControlPause:
        dialog->PressPause(true);
        break;
    case kSimControlSpeed:
        done = dialog->MoveSpeed(value);
        break;
    case kSimControlReset:
        dialog->PressReset();
        break;
    case kSimControlReload:
        dialog->PressReload();
        break;
    case kSimControlResolution:
        done = dialog->ChooseResolution(value);
        break;
    case kSimControlClose:
        dialog->Close();
        break;
    default:
        done = false;
        break;
    }
    if (!done)
        LogToHost(wxString::Format("Kerfo: host control %d with %d refused.", message, value));
}

bool CKerfoPlugin::IsSimulatorOpen() {
    return g_simulatorOpen;
}
