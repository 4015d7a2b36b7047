// The plug-in's object for the host instance it serves: registers the
// plug-in as a device, opens the simulator when asked and is every other
// part's route to the host's log.
#pragma once

#include <wx/string.h>

class CKerfoPlugin {
public:
    // GUI thread. Registers the plug-in with the host as the "Kerfo" device.
    CKerfoPlugin(int hostInstance, int pluginId);
    ~CKerfoPlugin();
    CKerfoPlugin(const CKerfoPlugin&) = delete;
    CKerfoPlugin& operator=(const CKerfoPlugin&) = delete;

    // GUI thread, on message 101: runs the simulator modally; 1. A second
    // request while the simulator runs opens nothing.
    int OpenSimulator();
    // GUI thread, on a diagnostics request: asks for message 101, which opens
    // the simulator once the current handler has returned; 1.
    int FireSimulator();

    // Any thread: queues host message `message` for the GUI thread.
    static void PostHostMessage(int instance, int message, int param1, int param2);
    // One line to the host's log, sent as UTF-8.
    static void LogToHost(const wxString& text);

    // Replies to the host's messages on the caller's thread.
    int GuiMsg(int a, int b, int c);
    int PluginMsg(int message, int param1, int param2);
    int AsyncMsg(int message, int param1, int param2);
    // GUI thread: works a control of the open simulator for the host
    // (TarskSimulatorControl); with none open it only logs.
    void ControlSimulator(int message, int value);

    int GetHostInstance() const { return m_hostInstance; }
    int GetPluginId() const { return m_pluginId; }
    // True while the simulator dialog runs.
    static bool IsSimulatorOpen();

private:
    int m_hostInstance;
    int m_pluginId;
};

// The current instance; null while there is none.
extern CKerfoPlugin* g_pPlugin;
